// What the object model asks of the subsystem that holds it. The subsystem
// layer derives QW_Subsystem from QW_SubsystemLink and implements these
// calls; the model's units reach it through their cabinet. Tests implement
// it with a fake.
//
// Each call is named and behaves as the QW_Subsystem (or subsystem kind)
// operation of the same name.
#pragma once

#include <string>
#include <vector>

#include "foundation/qw_object.h"

class QW_Cabinet;
class QW_Device;
class QW_DiskDevice;
class QW_ERROR;
class QW_LUN;
class QW_Request;
class QW_SPDevice;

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
    // The subsystem name (QW_Subsystem::GetName).
    virtual std::string GetName() const = 0;
    // The first device of that type and location, cabinets in order
    // (QW_Subsystem::GetDevice); nullptr when there is none.
    virtual QW_Device* GetDevice(int deviceType, int prefix, int suffix) = 0;
    // Flashes the LEDs of the disks (QW_Subsystem::FlashLEDs).
    virtual QW_ERROR FlashLEDs(const std::vector<QW_DiskDevice*>& disks, int on) = 0;
    // The host connections and the SP suffix of each
    // (QW_Subsystem::GetNumberOfHostConnections, GetHostConnectionAt(i)->GetSuffix()).
    virtual unsigned int GetNumberOfHostConnections() const = 0;
    virtual int GetHostConnectionSuffixAt(unsigned int index) const = 0;
};

inline QW_SubsystemLink::~QW_SubsystemLink() = default;

// What the SP device, its event log and the LUN ask of the SP subsystem that
// holds them. QW_SPSubsystem implements it beside QW_SubsystemLink (which it
// has through QW_Subsystem); each call behaves as the QW_SPSubsystem
// operation of the same name. Tests implement it with a fake.
class QW_SPSubsystemLink {
public:
    virtual ~QW_SPSubsystemLink() = default;

    // The same subsystem as a QW_SubsystemLink (its QW_Subsystem side).
    virtual QW_SubsystemLink* GetSubsystemLink() = 0;

    // Lookups; nullptr when nothing matches. GetSPAt throws QW_ERROR for an
    // index beyond the list (reason 1) or a null entry (reason 4).
    virtual QW_LUN* GetLUNByNumber(int lunNumber) = 0;
    virtual QW_SPDevice* GetSPBySuffix(int suffix) = 0;
    virtual unsigned int GetNumberOfSPs() const = 0;
    virtual QW_SPDevice* GetSPAt(unsigned int index) = 0;
    // The cache page size in KB (QW_SPSubsystem::GetPageSize).
    virtual int GetPageSize() = 0;
    virtual int IsPellinSubsystem() const = 0;

    // Actions; each returns the array's answer.
    virtual QW_ERROR ChangeLun(const QW_LUN& changedCopy, int prefetchDefaults) = 0;
    virtual QW_ERROR Trespass(int code, int spSuffix, int lunNumber) = 0;
    virtual QW_ERROR EnableBackgroundVerify(int lunNumber, int enable) = 0;
    virtual QW_ERROR BindUnbindLUN(QW_LUN* lun, int bind) = 0;
    virtual QW_ERROR Reboot(int spSuffix, int resetMode) = 0;
    virtual QW_ERROR SetMemoryPartitions(int spSuffix, int pageSize, int writeCacheMB, int readCacheAMB,
                                         int readCacheBMB, int raid3MB, int extendedAMB, int extendedBMB) = 0;
};

// How a unit finds the subsystem that holds its cabinet (the cabinet's
// QW_Cabinet::GetParent). The cabinet layer installs the lookup when the
// model's classes are registered; tests install their own. Without a lookup,
// or for a null cabinet, a unit has no subsystem.
using QW_CabinetParentLookup = QW_SubsystemLink* (*)(const QW_Cabinet* cabinet);
// Installs a lookup (nullptr removes it); returns the previous one.
QW_CabinetParentLookup QW_SetCabinetParentLookup(QW_CabinetParentLookup lookup);
QW_SubsystemLink* QW_GetCabinetParent(const QW_Cabinet* cabinet);
