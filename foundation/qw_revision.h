// Revision numbers and what-string banners of the libraries. Every library of
// this build reports revision 3.02.00.00.00 as the five numbers 3, 2, 0, 0, 0.
#pragma once

// The management library: its banner is the application-and-revision text of
// every error the management libraries raise.
const char* QW_RaidWhatString();
void QW_RaidRevision(int& major, int& minor, int& level3, int& level4, int& level5);

// The utility library.
const char* QW_UtilWhatString();
void QW_UtilRevision(int& major, int& minor, int& level3, int& level4, int& level5);

// The array access library.
const char* QW_ConnectWhatString();
void QW_ConnectRevision(int& major, int& minor, int& level3, int& level4, int& level5);
