// The agent side of the requests: what an agent runs to answer a request it
// received for one of the subsystems it manages by name (QW_RAIDXX::
// ManageName). Every handler finds the subsystem by the request's device
// name; the objects a handler returns belong to the agent's model (or are
// the request itself), so whoever writes them back never deletes them.
#include <memory>
#include <set>
#include <string>

#include "connect/qw_scsi_pipe.h"
#include "connect/qw_sync_pipe.h"
#include "factories/qw_sp_server_factory.h"
#include "foundation/qw_trace.h"
#include "manage/qw_agent_requests.h"
#include "manage/qw_mode_page_request.h"
#include "manage/qw_poll_request.h"
#include "manage/qw_raidxx.h"
#include "manage/qw_request.h"
#include "manage/qw_sp_requests.h"
#include "manage/qw_sp_subsystem.h"
#include "manage/qw_subsystem.h"
#include "manage/qw_subsystem_kinds.h"
#include "model/qw_cabinet.h"
#include "model/qw_event_log.h"
#include "model/qw_sp_device.h"
#include "platform/os.h"

namespace {

constexpr int kReasonNotManaged = 9;
constexpr int kReasonNoConnection = 27;

QW_Subsystem* ManagedByDevice(const std::string& device) {
    return QW_RAIDXX::GetRAIDXX()->GetSubsystemByName("", device);
}

void SleepSeconds(int seconds) { platform::SleepSeconds(seconds); }

QW_PollRequest::SleepFunction& PollSleep() {
    static QW_PollRequest::SleepFunction sleep = &SleepSeconds;
    return sleep;
}

std::set<std::string>& DirectDevices() {
    static std::set<std::string> names;
    return names;
}

}  // namespace

// ---- Base --------------------------------------------------------------------

void QW_Request::Execute(QW_ERROR& result) {
    QW_Subsystem* subsystem = ManagedByDevice(GetDeviceName());
    if (subsystem != nullptr) {
        result = subsystem->ProcessRequest(this);
        return;
    }
    QW_Trace("QW_Request::Execute() - Null subsystem %s", GetHostName().c_str());
    result = QW_MakeError("QW_Request::Execute", kReasonNotManaged);
}

// ---- Poll --------------------------------------------------------------------

QW_PollRequest::SleepFunction QW_PollRequest::SetSleep(SleepFunction sleep) {
    SleepFunction previous = PollSleep();
    PollSleep() = sleep != nullptr ? sleep : &SleepSeconds;
    return previous;
}

void QW_PollRequest::Execute(QW_ERROR& result) {
    returned_.clear();
    const std::string device = GetDeviceName();
    QW_Subsystem* subsystem = ManagedByDevice(device);
    if (subsystem == nullptr) {
        result = QW_MakeError("QW_PollReqest::Execute()", kReasonNotManaged);
        return;
    }

    const int interval = subsystem->GetPollInterval();
    int poll = IsForced();
    if (interval == 0) poll = 1;
    if (poll == 0) {
        const QW_FactoryHostConnection* match = nullptr;
        for (unsigned int i = 0; i < subsystem->GetNumberOfHostConnections() && match == nullptr; ++i) {
            const QW_FactoryHostConnection* c = subsystem->GetHostConnectionAt(i);
            if (c->GetDeviceName() == device) match = c;
        }
        if (match == nullptr) {
            result = QW_MakeError("QW_PollRequest::Execute", kReasonNoConnection);
            return;
        }
        const int64_t due = match->GetLastPollTime().ToUnix() + interval;
        if (due < platform::Time::Now().ToUnix()) poll = 1;
    }

    if (poll == 1) {
        if (GetLastPollTime() == platform::Time::Now()) PollSleep()(1);
        const std::string noHost;
        QW_ERROR polled = subsystem->Poll(1, 1, &noHost, &device);
        if (!polled.IsOK()) {
            result = polled;
            return;
        }
    }

    subsystem->CollectChangedObjects(returned_, GetLastPollTime());

    // An older requester gets only the objects of classes it knows.
    const int level = GetHighestClassID();
    if (static_cast<unsigned int>(level) < static_cast<unsigned int>(kQW_ClassLevel)) {
        for (size_t i = 0; i < returned_.size();) {
            if (returned_[i] == nullptr) {
                QW_Trace("QW_PollRequest::Execute - null entry %d", static_cast<int>(i));
                ++i;
                continue;
            }
            if (QW_RAIDXX::GetHighestID(returned_[i]->isA()) >= level)
                returned_.erase(returned_.begin() + static_cast<long>(i));
            else
                ++i;
        }
    }
    result = QW_ERROR();
}

// ---- Mode page ---------------------------------------------------------------

void QW_ModePageRequest::AllowDirectDevice(const std::string& deviceName) { DirectDevices().insert(deviceName); }

void QW_ModePageRequest::ForgetDirectDevices() { DirectDevices().clear(); }

int QW_ModePageRequest::IsDirectDeviceAllowed(const std::string& deviceName) {
    return !deviceName.empty() && DirectDevices().count(deviceName) != 0 ? 1 : 0;
}

void QW_ModePageRequest::Execute(QW_ERROR& result) {
    result = QW_ERROR();
    const std::string device = GetDeviceName();
    QW_Subsystem* subsystem = ManagedByDevice(device);
    if (subsystem != nullptr) {
        result = subsystem->ProcessRequest(this);
    } else if (IsDirectDeviceAllowed(device) == 1) {
        // A pipe for this execution only; destroying it closes it.
        std::unique_ptr<QW_Pipe> pipe;
        if (UsesScsi() == 1)
            pipe = std::make_unique<QW_ScsiPipe>(device, 1, "", 0);
        else
            pipe = std::make_unique<QW_SyncPipe>(device, 9600, 1);
        QW_SPServerFactory::ExecuteModePageRequest(result, this, pipe.get());
    } else {
        // Never open a name a peer made up: it could be any file or device.
        QW_Trace("QW_ModePageRequest::Execute() - Null subsystem %s", device.c_str());
        result = QW_MakeError("QW_ModePageRequest::Execute", kReasonNotManaged);
        return;
    }
    if (result.IsOK() && modeSelect_ == 0) {
        // The sensed page travels back inside the request.
        modeSelect_ = 1;
        returned_.push_back(this);
    }
}

// ---- Clear log ---------------------------------------------------------------

void QW_ClearLogRequest::Execute(QW_ERROR& result) {
    QW_Subsystem* subsystem = ManagedByDevice(GetDeviceName());
    if (subsystem == nullptr) {
        QW_Trace("QW_ClearLogRequest::Execute() - Null subsystem %s", GetHostName().c_str());
        result = QW_MakeError("QW_ClearLogRequest::Execute", kReasonNotManaged);
        return;
    }
    result = subsystem->ProcessRequest(this);
    if (!result.IsOK()) return;
    auto* spSubsystem = subsystem->IsSPSubsystem() == 1 ? dynamic_cast<QW_SPSubsystem*>(subsystem) : nullptr;
    if (spSubsystem == nullptr) {
        QW_Trace("QW_ClearLogRequest::Execute() Not SP Sub");
        return;
    }
    QW_SPDevice* sp = spSubsystem->GetSPBySuffix(GetSP());
    if (sp == nullptr) {
        QW_Trace("QW_ClearLogRequest::Execute() NULL SP");
        return;
    }
    QW_EventLog* log = sp->GetEventLog();
    log->ForgetEntries();
    // A poll walks down only through containers changed after the
    // requester's time: the SP and its cabinet carry the log's new time
    // too, so that the next poll brings the emptied log to every client.
    sp->SetTimeStamp(log->GetTimeStamp());
    if (sp->GetParent() != nullptr) sp->GetParent()->SetTimeStamp(log->GetTimeStamp());
}

// ---- Revision, subsystem query, host ------------------------------------------

void QW_RevisionRequest::Execute(QW_ERROR& result) {
    QW_AppRevisionObject* own = QW_RAIDXX::GetRAIDXX()->GetRevision();
    const QW_AppRevisionObject* sender = GetRevision();
    QW_Object* reply = own;
    // Management library 3.00.00 to 3.00.04 expects to read its own
    // revision and class level back.
    if (sender->GetRaidRevision(0) == 3 && sender->GetRaidRevision(1) == 0 &&
        static_cast<unsigned int>(sender->GetRaidRevision(2)) <= 4u) {
        replyRecord_ = *own;
        for (int i = 0; i < 3; ++i) replyRecord_.SetRaidRevision(i, sender->GetRaidRevision(i));
        replyRecord_.SetClassLevel(sender->GetClassLevel());
        reply = &replyRecord_;
    }
    returned_.push_back(reply);
    result = QW_ERROR();
}

void QW_QueryServerSubsystemsRequest::Execute(QW_ERROR& result) {
    result = QW_ERROR();
    returned_.clear();
    QW_RAIDXX* manager = QW_RAIDXX::GetRAIDXX();
    const std::string device = GetDeviceName();
    if (device.empty()) {
        for (unsigned int i = 0; i < manager->GetNumberOfSubsystems(); ++i) {
            QW_Subsystem* subsystem = manager->GetSubsystem(i);
            if (pollFirst_ == 1) subsystem->Poll(1, 1, nullptr, nullptr);
            returned_.push_back(subsystem);
        }
    } else {
        QW_Subsystem* subsystem = manager->GetSubsystemByName("", device);
        if (subsystem != nullptr) {
            returned_.push_back(subsystem);
            if (pollFirst_ == 1) subsystem->Poll(1, 1, nullptr, nullptr);
        } else {
            result = QW_MakeError("QW_QueryServerSubsystems::Execute", kReasonNotManaged);
        }
    }

    // An older sender gets the unsupported companion of a subsystem whose
    // class it does not know, when it knows that class at least.
    const int level = GetRevision()->GetClassLevel();
    if (level < kQW_ClassLevel) {
        QW_ObjectList companions;
        for (size_t i = 0; i < returned_.size();) {
            auto* subsystem = static_cast<QW_Subsystem*>(returned_[i]);
            if (subsystem->isA() >= level) {
                companions.push_back(subsystem->GetUnsupportedSubsystem());
                returned_.erase(returned_.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        for (QW_Object* companion : companions)
            if (companion->isA() < level) returned_.push_back(companion);
    }

    for (QW_Object* object : returned_) {
        auto* subsystem = static_cast<QW_Subsystem*>(object);
        if (subsystem->IsSPSubsystem() != 1) continue;
        auto* spSubsystem = dynamic_cast<QW_SPSubsystem*>(subsystem);
        if (spSubsystem == nullptr) continue;
        for (unsigned int i = 0; i < spSubsystem->GetNumberOfSPs(); ++i) {
            QW_SPDevice* sp = spSubsystem->GetSPAt(i);
            if (sp != nullptr)
                sp->SetEventLogEntriesToSend(sendEventLogs_ == 1 ? sp->GetNumberOfEventLogEntries() : 0);
        }
    }
}

void QW_HostRequest::Execute(QW_ERROR& result) {
    returned_.clear();
    QW_RAIDXX* manager = QW_RAIDXX::GetRAIDXX();
    for (unsigned int i = 0; i < manager->GetNumberOfSubsystems(); ++i) {
        QW_Subsystem* subsystem = manager->GetSubsystem(i);
        // Every managed subsystem has a connection; one without would have
        // nothing to describe.
        if (subsystem->GetNumberOfHostConnections() == 0) continue;
        returned_.push_back(subsystem->GetHostConnectionAt(0));
    }
    result = QW_ERROR();
}
