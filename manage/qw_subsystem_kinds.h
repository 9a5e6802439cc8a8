// The subsystem kinds without storage processors the library can manage:
// an array of a kind the library does not handle, and an array that did not
// answer.
#pragma once

#include <string>

#include "foundation/qw_error.h"
#include "manage/qw_subsystem.h"

class QW_UnsupportedSubsys : public QW_Subsystem {
    QW_DECLARE_PERSISTENT(QW_UnsupportedSubsys)

public:
    QW_UnsupportedSubsys() = default;
    QW_UnsupportedSubsys(const QW_FactoryHostConnection& connection, const std::string& reasonText);
    explicit QW_UnsupportedSubsys(const QW_FactoryHostConnection& connection);
    QW_UnsupportedSubsys(const QW_UnsupportedSubsys& other) = default;
    ~QW_UnsupportedSubsys() override = default;
    QW_UnsupportedSubsys& operator=(const QW_UnsupportedSubsys& other);

    std::string GetReasonText() const { return reasonText_; }
    int UpdateUnsupportedSubsys(const QW_UnsupportedSubsys& other);

    // Never faulted; its one fault text is the reason.
    int IsFaulted() const override { return 0; }
    using QW_Subsystem::GetFaultStrings;
    std::vector<std::string> GetFaultStrings() const override { return {reasonText_}; }
    // Polls nothing: reason 28.
    QW_ERROR _specificPoll(int requestForce, const std::string* host, const std::string* device) override;

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    std::string reasonText_;
};

class QW_InaccessibleSubsys : public QW_Subsystem {
    QW_DECLARE_PERSISTENT(QW_InaccessibleSubsys)

public:
    QW_InaccessibleSubsys() = default;
    // The error becomes the connection's status.
    explicit QW_InaccessibleSubsys(const QW_FactoryHostConnection& connection);
    QW_InaccessibleSubsys(const QW_InaccessibleSubsys& other) = default;
    ~QW_InaccessibleSubsys() override = default;
    QW_InaccessibleSubsys& operator=(const QW_InaccessibleSubsys& other);

    QW_ERROR GetError() const { return error_; }
    int UpdateInaccessibleSubsys(const QW_InaccessibleSubsys& other);

    // Always faulted; its one fault text is the error's description.
    int IsFaulted() const override { return 1; }
    using QW_Subsystem::GetFaultStrings;
    std::vector<std::string> GetFaultStrings() const override { return {error_.GetDescription()}; }
    // Polls nothing: the stored error.
    QW_ERROR _specificPoll(int, const std::string*, const std::string*) override { return error_; }

    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    QW_ERROR error_;
};
