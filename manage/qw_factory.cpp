/*
 * Bodies for the factory base class.
 */
#include "manage/qw_factory.h"

// A pure virtual destructor still needs a body, because subclass destructors call it.
QW_Factory::~QW_Factory() = default;

int QW_Factory::MatchesName(const std::string&) { return 0; }
