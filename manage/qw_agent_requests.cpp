/*
 * Gives three request classes destructors and copy assignment that copy their own members before
 * the QW_Request part. The subsystems query keeps its two flags across save and restore by storing
 * them as expansion items under its class id inside the base request's saved form.
 */
#include "manage/qw_agent_requests.h"

#include "foundation/qw_globals.h"

QW_RevisionRequest::~QW_RevisionRequest() { returned_.clear(); }

QW_RevisionRequest& QW_RevisionRequest::operator=(const QW_RevisionRequest& other) {
    // Self-assignment returns at once, so members are never copied onto themselves.
    if (&other == this) return *this;
    returned_ = other.returned_;
    replyRecord_ = other.replyRecord_;
    QW_Request::operator=(other);
    return *this;
}

QW_QueryServerSubsystemsRequest::~QW_QueryServerSubsystemsRequest() { returned_.clear(); }

QW_QueryServerSubsystemsRequest& QW_QueryServerSubsystemsRequest::operator=(
    const QW_QueryServerSubsystemsRequest& other) {
    if (&other == this) return *this;
    returned_ = other.returned_;
    sendEventLogs_ = other.sendEventLogs_;
    pollFirst_ = other.pollFirst_;
    QW_Request::operator=(other);
    return *this;
}

void QW_QueryServerSubsystemsRequest::saveGuts(platform::OutStream& out) const {
    // The flags ride in the object part, so the request's own layout stays
    // that of every request: saving refreshes them on the object itself.
    auto* self = const_cast<QW_QueryServerSubsystemsRequest*>(this);
    // Old items are removed first so that repeated saves do not pile up copies. The two adds then
    // sit at positions 0 and 1, which restoreGuts reads back in that order.
    self->RemoveExpansionItems(QW_QueryServerSubsystemsRequest_ClassId);
    self->AddExpansion32BitItem(QW_QueryServerSubsystemsRequest_ClassId, sendEventLogs_);
    self->AddExpansion32BitItem(QW_QueryServerSubsystemsRequest_ClassId, pollFirst_);
    // The base part is saved after the items are added, because the items travel inside it.
    QW_Request::saveGuts(out);
}

void QW_QueryServerSubsystemsRequest::restoreGuts(platform::InStream& in) {
    // The base part has to be restored first, since the expansion items arrive with it.
    QW_Request::restoreGuts(in);
    // value starts at the current flag, so if the item read leaves value untouched the flag keeps
    // its current setting.
    int value = sendEventLogs_;
    GetExpansion32BitItem(QW_QueryServerSubsystemsRequest_ClassId, 0, value);
    sendEventLogs_ = QW_GLOBALS::BooleanConvert(value);
    value = pollFirst_;
    GetExpansion32BitItem(QW_QueryServerSubsystemsRequest_ClassId, 1, value);
    pollFirst_ = QW_GLOBALS::BooleanConvert(value);
}

QW_HostRequest::~QW_HostRequest() { returned_.clear(); }
