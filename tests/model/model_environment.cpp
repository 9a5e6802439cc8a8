// What every model test runs in: the classes registered, and a manager with
// a fixed sending side, so that the requests the model builds can be made.
#include <gtest/gtest.h>

#include <memory>

#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "support/fixed_identity.h"

namespace {

class ModelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        QW_RegisterAllClasses();
        identity_ = std::make_unique<testsupport::FixedIdentity>();
        manager_ = std::make_unique<QW_RAIDXX>();
    }
    void TearDown() override {
        manager_.reset();
        identity_.reset();
    }

private:
    std::unique_ptr<testsupport::FixedIdentity> identity_;
    std::unique_ptr<QW_RAIDXX> manager_;
};

const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ModelEnvironment);

}  // namespace
