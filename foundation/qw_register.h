// Registration of the foundation's persistent classes with the class
// registry. Safe to call more than once.
#pragma once

void QW_RegisterFoundationClasses();
