// The array access library's revision: numbers and banner.
#pragma once

// Stores the library's revision numbers 3, 2, 0, 0, 0.
void QW_ConnectRevision(int& major, int& minor, int& a, int& b, int& c);
// The library's banner; the application-and-revision text of its errors.
const char* QW_ConnectWhatString();
