/*
 * Supplies the library's fixed revision numbers and banner text, independent of any input.
 */
#include "connect/qw_connect_revision.h"

void QW_ConnectRevision(int& major, int& minor, int& a, int& b, int& c) {
    major = 3;
    minor = 2;
    a = 0;
    b = 0;
    c = 0;
}

const char* QW_ConnectWhatString() {
    return "@(#)dovaravovi Revision 3.02.00.00.00 for NT4.0 on 11/18/1998 14:55:07";
}
