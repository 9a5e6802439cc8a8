// QW_SubsystemDescriptor: a short description of one subsystem (its class,
// its first host connection and a kind value) that an agent may send in a
// subsystem-query reply in place of the full subsystem, followed by the
// subsystem's objects.
#pragma once

#include "foundation/qw_object.h"
#include "manage/qw_host_connection.h"

class QW_SubsystemDescriptor : public QW_Object {
    QW_DECLARE_PERSISTENT(QW_SubsystemDescriptor)

public:
    QW_SubsystemDescriptor() = default;
    // Copies the connection (a default one when none is given).
    QW_SubsystemDescriptor(int subsystemClassId, const QW_HostConnection* connection, int kindValue,
                           int spare1, int spare2, int spare3);
    QW_SubsystemDescriptor(const QW_SubsystemDescriptor& other);
    ~QW_SubsystemDescriptor() override;
    // The six values, then the object part (time stamp, observers notified).
    QW_SubsystemDescriptor& operator=(const QW_SubsystemDescriptor& other);

    int GetSubsystemClassID() const { return subsystemClassId_; }
    QW_HostConnection* GetHostConnection() { return &connection_; }
    const QW_HostConnection* GetHostConnection() const { return &connection_; }
    int GetKindValue() const { return kindValue_; }
    int GetSpareValue1() const { return spare1_; }
    int GetSpareValue2() const { return spare2_; }
    int GetSpareValue3() const { return spare3_; }

    // The object part, the class ID, the connection as an object record,
    // the kind value and the three spares, all unsigned ints.
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    int subsystemClassId_ = 0;
    QW_HostConnection connection_;
    int kindValue_ = 0;
    int spare1_ = 0;
    int spare2_ = 0;
    int spare3_ = 0;
};
