// Registration of subsystem management's persistent classes, and of every
// class of the libraries at once (what a program calls before it reads a stream).
#pragma once

void QW_RegisterManageClasses();
void QW_RegisterAllClasses();
