// Registration of the array object model's persistent classes.
#pragma once

void QW_RegisterModelClasses();
