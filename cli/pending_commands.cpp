// Creators of the commands not built yet: each yields no command, so its
// word reads as unknown. A command's source defines its creator in place of
// the line here.
#include "cli/command_factory.h"

