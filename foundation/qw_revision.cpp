/*
 * Gives three libraries a fixed banner string and five revision numbers. All three revision
 * functions call the same Fill, so they always report identical numbers. The banner text and the
 * numbers are kept separately.
 */
#include "foundation/qw_revision.h"

namespace {
// Writes constants into all five outputs and never reads them, so callers need not initialise the
// variables they pass.
void Fill(int& major, int& minor, int& level3, int& level4, int& level5) {
    major = 3;
    minor = 2;
    level3 = 0;
    level4 = 0;
    level5 = 0;
}
}  // namespace

// The revision inside this literal is separate text from the numbers Fill writes. A revision
// change has to update every banner as well as Fill.
const char* QW_RaidWhatString() {
    return "@(#)zoreduv++ Revision 3.02.00.00.00 for NT4.0 on 11/18/1998 14:55:17";
}

void QW_RaidRevision(int& major, int& minor, int& level3, int& level4, int& level5) {
    Fill(major, minor, level3, level4, level5);
}

const char* QW_UtilWhatString() {
    return "@(#)libqwutil Revision 3.02.00.00.00 for NT4.0 on 11/18/1998 14:55:12";
}

void QW_UtilRevision(int& major, int& minor, int& level3, int& level4, int& level5) {
    Fill(major, minor, level3, level4, level5);
}

const char* QW_ConnectWhatString() {
    return "@(#)dovaravovi Revision 3.02.00.00.00 for NT4.0 on 11/18/1998 14:55:07";
}

void QW_ConnectRevision(int& major, int& minor, int& level3, int& level4, int& level5) {
    Fill(major, minor, level3, level4, level5);
}
