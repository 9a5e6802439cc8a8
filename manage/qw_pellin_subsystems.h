// The subsystem kinds of the Pellin generation: one embedded cabinet of the
// model (30, 20, 10 or 7 slots) whose SPs are the subsystem's SPs.
#pragma once

#include <list>
#include <string>

#include "manage/qw_sp_subsystem.h"
#include "model/qw_pellin_cabinets.h"

// What the four kinds share; Cabinet is the embedded cabinet's class.
template <class Cabinet>
class QW_PellinSubsystemBase : public QW_SPSubsystem {
public:
    // The SPs registered by _place point into the member cabinet_; they are taken off the
    // SP-subsystem's list before the base destructor runs.
    ~QW_PellinSubsystemBase() override { RemoveAllSPs(); }

    Cabinet* GetCabinet() { return &cabinet_; }
    const Cabinet* GetCabinet() const { return &cabinet_; }

    // The identifier is the cabinet's serial number; GetSubsystemByIdentifier compares against
    // this.
    void GetIdentifier(std::string& identifier) const override { identifier = cabinet_.GetSerialNumber(); }
    void _mergeObjects(QW_ObjectList& objects) override;

    // The stream holds the SP-subsystem part first, then the cabinet; restoreGuts must read them
    // in the same order.
    void saveGuts(platform::OutStream& out) const override {
        QW_SPSubsystem::saveGuts(out);
        out.PutEmbedded(cabinet_);
    }
    void restoreGuts(platform::InStream& in) override {
        QW_SPSubsystem::restoreGuts(in);
        // The cabinet is read only when the base part was read without a stream failure.
        if (!in.fail()) in.GetEmbeddedMember(cabinet_);
    }

protected:
    // Every constructor calls _place, so the base's cabinet and SP entries point at this object's
    // own cabinet_; a copy registers its own cabinet, not the source's.
    QW_PellinSubsystemBase() { _place(); }
    explicit QW_PellinSubsystemBase(const Cabinet& cabinet) : cabinet_(cabinet) { _place(); }
    QW_PellinSubsystemBase(const QW_PellinSubsystemBase& other) : QW_SPSubsystem(other), cabinet_(other.cabinet_) {
        _place();
    }
    // Self-assignment is skipped; the cabinet is copied before the SP-subsystem part, and _place
    // is not called again.
    void _assign(const QW_PellinSubsystemBase& other) {
        if (&other == this) return;
        cabinet_ = other.cabinet_;
        QW_SPSubsystem::operator=(other);
    }
    // The cabinet's and the SP-subsystem part's update, then the time stamp.
    int _updateKind(const QW_PellinSubsystemBase& other);
    // The kind's own merge step before the SP-subsystem merge (the 7-slot
    // kind's PCMCIA card); the base has none.
    virtual void _mergeOwnParts(QW_ObjectList&) {}
    // The cabinet update of the kind (Update30PellinCabinet, ...).
    virtual int _updateCabinet(const Cabinet& other) = 0;
    virtual const char* _kindName() const = 0;

    // Embedded by value, so the cabinet and its SPs exist exactly as long as the subsystem does.
    Cabinet cabinet_;

private:
    // Registers the cabinet, then SPs 0 to GetNumberSPs()-1 in index order.
    void _place() {
        AddCabinet(&cabinet_);
        for (unsigned int i = 0; i < cabinet_.GetNumberSPs(); ++i) AddSP(cabinet_.GetPellinSP(i));
    }
};

class QW_30PellinSubsystem : public QW_PellinSubsystemBase<QW_30PellinCabinet> {
    QW_DECLARE_PERSISTENT(QW_30PellinSubsystem)

public:
    QW_30PellinSubsystem() = default;
    explicit QW_30PellinSubsystem(const QW_FactoryHostConnection& connection);
    QW_30PellinSubsystem(const QW_FactoryHostConnection& connection, const QW_30PellinCabinet& cabinet,
                         const std::list<QW_LUN>& luns);
    // The defaulted copy runs the base copy constructor, which calls _place for the new cabinet.
    QW_30PellinSubsystem(const QW_30PellinSubsystem& other) = default;
    ~QW_30PellinSubsystem() override = default;
    QW_30PellinSubsystem& operator=(const QW_30PellinSubsystem& other) {
        _assign(other);
        return *this;
    }
    // Returns 1 when the cabinet or SP-subsystem part changed, else 0.
    int Update30PellinSubsystem(const QW_30PellinSubsystem& other) { return _updateKind(other); }
    const char* GetSeriesNumberString() const override;

protected:
    int _updateCabinet(const QW_30PellinCabinet& other) override { return cabinet_.Update30PellinCabinet(other); }
    const char* _kindName() const override { return "QW_30PellinSubsystem"; }
};

class QW_20PellinSubsystem : public QW_PellinSubsystemBase<QW_20PellinCabinet> {
    QW_DECLARE_PERSISTENT(QW_20PellinSubsystem)

public:
    QW_20PellinSubsystem() = default;
    explicit QW_20PellinSubsystem(const QW_FactoryHostConnection& connection);
    QW_20PellinSubsystem(const QW_FactoryHostConnection& connection, const QW_20PellinCabinet& cabinet,
                         const std::list<QW_LUN>& luns);
    QW_20PellinSubsystem(const QW_20PellinSubsystem& other) = default;
    ~QW_20PellinSubsystem() override = default;
    QW_20PellinSubsystem& operator=(const QW_20PellinSubsystem& other) {
        _assign(other);
        return *this;
    }
    int Update20PellinSubsystem(const QW_20PellinSubsystem& other) { return _updateKind(other); }
    const char* GetSeriesNumberString() const override;

protected:
    int _updateCabinet(const QW_20PellinCabinet& other) override { return cabinet_.Update20PellinCabinet(other); }
    const char* _kindName() const override { return "QW_20PellinSubsystem"; }
};

class QW_10PellinSubsystem : public QW_PellinSubsystemBase<QW_10PellinCabinet> {
    QW_DECLARE_PERSISTENT(QW_10PellinSubsystem)

public:
    QW_10PellinSubsystem() = default;
    explicit QW_10PellinSubsystem(const QW_FactoryHostConnection& connection);
    QW_10PellinSubsystem(const QW_FactoryHostConnection& connection, int layoutKind);
    QW_10PellinSubsystem(const QW_FactoryHostConnection& connection, const QW_10PellinCabinet& cabinet,
                         const std::list<QW_LUN>& luns);
    QW_10PellinSubsystem(const QW_10PellinSubsystem& other) = default;
    ~QW_10PellinSubsystem() override = default;
    QW_10PellinSubsystem& operator=(const QW_10PellinSubsystem& other) {
        _assign(other);
        return *this;
    }
    int Update10PellinSubsystem(const QW_10PellinSubsystem& other) { return _updateKind(other); }
    // For the 10-slot kind the later series is the dual-bus cabinet; this flag also picks the
    // series number and the descriptor.
    int IsLaterSeries() const override { return cabinet_.IsDualBus(); }
    const char* GetSeriesNumberString() const override;
    // The descriptor is chosen by the later-series flag, so a dual-bus cabinet gets a different
    // one.
    QW_SubsystemDescriptor* GetSubsystemDescriptor() override { return _getDescriptor(IsLaterSeries()); }

protected:
    int _updateCabinet(const QW_10PellinCabinet& other) override { return cabinet_.Update10PellinCabinet(other); }
    const char* _kindName() const override { return "QW_10PellinSubsystem"; }
};

class QW_7PellinSubsystem : public QW_PellinSubsystemBase<QW_7PellinCabinet> {
    QW_DECLARE_PERSISTENT(QW_7PellinSubsystem)

public:
    QW_7PellinSubsystem() = default;
    explicit QW_7PellinSubsystem(const QW_FactoryHostConnection& connection);
    QW_7PellinSubsystem(const QW_FactoryHostConnection& connection, const QW_7PellinCabinet& cabinet,
                        const std::list<QW_LUN>& luns);
    QW_7PellinSubsystem(const QW_7PellinSubsystem& other) = default;
    ~QW_7PellinSubsystem() override = default;
    QW_7PellinSubsystem& operator=(const QW_7PellinSubsystem& other) {
        _assign(other);
        return *this;
    }
    int Update7PellinSubsystem(const QW_7PellinSubsystem& other) { return _updateKind(other); }

protected:
    int _updateCabinet(const QW_7PellinCabinet& other) override { return cabinet_.Update7PellinCabinet(other); }
    const char* _kindName() const override { return "QW_7PellinSubsystem"; }
    // Consumes the PCMCIA card and state objects before the SP-subsystem merge.
    void _mergeOwnParts(QW_ObjectList& objects) override;
};
