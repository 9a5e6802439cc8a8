// The frame of the model tests: the classes registered, and a manager with a
// fixed sending side, so that the requests the model builds can be made.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "foundation/qw_error.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "support/fixed_identity.h"

namespace modeltest {

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { QW_RegisterAllClasses(); }
    testsupport::FixedIdentity identity_;
    QW_RAIDXX manager_;  // requests take their revision record from the manager
};

// The QW_ERROR the call throws (a test failure when it throws none).
inline QW_ERROR Thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const QW_ERROR& e) {
        return e;
    }
    ADD_FAILURE() << "no QW_ERROR thrown";
    return QW_ERROR();
}

}  // namespace modeltest
