// What the object model asks of the subsystem that holds it. The subsystem
// layer derives QW_Subsystem from QW_SubsystemLink and implements these
// calls; the model's units reach it through their cabinet. Tests implement
// it with a fake.
//
// Each call is named and behaves as the QW_Subsystem (or subsystem kind)
// operation of the same name.
#pragma once

#include "foundation/qw_object.h"

class QW_Cabinet;
class QW_ERROR;
class QW_Request;

class QW_SubsystemLink : public QW_Object {
public:
    QW_SubsystemLink() = default;
    QW_SubsystemLink(const QW_SubsystemLink& other) = default;
    ~QW_SubsystemLink() override = 0;

    // Sends the request through the host connections until one succeeds
    // (QW_Subsystem::SendToAllHostConnections); the caller keeps the request.
    virtual QW_ERROR SendToAllHostConnections(QW_Request* request) = 0;
    // 1 for an SP subsystem (QW_Subsystem::IsSPSubsystem).
    virtual int IsSPSubsystem() const = 0;
    // 1 for a 10-slot Pellin subsystem of the later series
    // (QW_10PellinSubsystem::IsLaterSeries); 0 for every other kind.
    virtual int IsLaterSeries() const = 0;
};

inline QW_SubsystemLink::~QW_SubsystemLink() = default;

// How a unit finds the subsystem that holds its cabinet (the cabinet's
// QW_Cabinet::GetParent). The cabinet layer installs the lookup when the
// model's classes are registered; tests install their own. Without a lookup,
// or for a null cabinet, a unit has no subsystem.
using QW_CabinetParentLookup = QW_SubsystemLink* (*)(const QW_Cabinet* cabinet);
// Installs a lookup (nullptr removes it); returns the previous one.
QW_CabinetParentLookup QW_SetCabinetParentLookup(QW_CabinetParentLookup lookup);
QW_SubsystemLink* QW_GetCabinetParent(const QW_Cabinet* cabinet);
