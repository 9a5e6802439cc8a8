// The merge of one polled part into the member part of the object that holds
// it (a disk, an SP, a LUN): nothing for the member itself; otherwise the
// part's own compare-and-copy merge, and on a change the holder takes the
// part's time of change and tells its own observers.
#pragma once

#include "foundation/qw_object.h"

template <class Part>
int QW_MergePart(QW_Object& holder, Part& member, const Part& polled) {
    if (&polled == &member) return 0;
    const int changed = (member = polled);
    if (changed) holder.QW_Object::operator=(polled);
    return changed;
}
