// The frame of the factory tests: classes registered, a manager (requests
// take their revision record from it), a fixed local identity, and a
// simulated DPE SP reached through the simulated SCSI pass-through.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "connect/qw_scsi_pipe.h"
#include "sim/dpe_array.h"
#include "factories/qw_skelm_server_factory.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_register.h"
#include "manage/qw_skelm_subsystem.h"
#include "sim/sim_sp.h"
#include "support/fixed_identity.h"

namespace factorytest {

using namespace sim;  // the simulated array's page builders

inline constexpr const char* kDevice = "/dev/sg5";

class FactoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QW_RegisterAllClasses();
        backend_.AddDevice(kDevice, array_.Sp());
    }

    QW_Pipe* NewPipe() { return new QW_ScsiPipe(kDevice, 0, "", 0); }
    std::unique_ptr<QW_SkelmServerFactory> NewSkelm() {
        return std::make_unique<QW_SkelmServerFactory>(NewPipe());
    }

    // Polls through the factory's dispatch; the subsystem it answered with
    // (null when none) and the poll's result.
    std::unique_ptr<QW_SkelmSubsystem> Poll(QW_Factory& factory, QW_ERROR& result) {
        QW_PollRequest request("host", "array-dev", 0x0f, platform::Time(), "Pat", "lab array",
                               "Array 7", 1);
        factory.ProcessRequest(result, &request);
        QW_ObjectList objects;
        request.GetReturnedObjects(objects);
        std::unique_ptr<QW_SkelmSubsystem> subsystem;
        for (QW_Object* object : objects) {
            if (subsystem == nullptr && object->isA() == 0x0f) {
                subsystem.reset(static_cast<QW_SkelmSubsystem*>(object));
            } else {
                ADD_FAILURE() << "unexpected object of class " << object->isA();
                delete object;
            }
        }
        return subsystem;
    }

    // Marks the selections made so far; Written gives those made since.
    void Mark() { mark_ = array_.Selections().size(); }
    std::vector<sim::SimSp::Selection> Written() const {
        auto all = array_.Selections();
        return {all.begin() + static_cast<long>(std::min(mark_, all.size())), all.end()};
    }
    static QW_ERROR Send(QW_Factory& factory, QW_Request& request) {
        QW_ERROR result;
        factory.ProcessRequest(result, &request);
        return result;
    }

    testsupport::FixedIdentity identity_;
    QW_RAIDXX manager_;
    DpeArray array_;
    sim::SimScsiBackend backend_;
    size_t mark_ = 0;
};

}  // namespace factorytest
