// QW_SkelmSubsystem: the subsystem kind of the DPE-based generation: one
// disk-processor enclosure with its two SPs and the disk-array enclosures
// attached to it, which come and go as the array is cabled (a DAE that
// disappears is kept and shown as missing), with the SPs' loop states and
// the optional firmware features.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "manage/qw_sp_subsystem.h"
#include "model/qw_component_list.h"
#include "model/qw_dae_cabinets.h"
#include "model/qw_vtrelk.h"

class QW_SkelmSubsystem : public QW_SPSubsystem {
    QW_DECLARE_PERSISTENT(QW_SkelmSubsystem)

public:
    QW_SkelmSubsystem();
    explicit QW_SkelmSubsystem(const QW_FactoryHostConnection& connection);
    QW_SkelmSubsystem(const QW_FactoryHostConnection& connection, int spType);
    QW_SkelmSubsystem(const QW_FactoryHostConnection& connection, const QW_DPECabinet& dpe,
                      const std::list<QW_DAECabinet>& daes, const std::list<QW_LUN>& luns,
                      const QW_VTrelkFeatures& features);
    QW_SkelmSubsystem(const QW_SkelmSubsystem& other);
    ~QW_SkelmSubsystem() override;
    QW_SkelmSubsystem& operator=(const QW_SkelmSubsystem& other);

    QW_DPECabinet* GetDPE() { return &dpe_; }
    unsigned int GetNumberOfDAEs() const { return static_cast<unsigned int>(daes_.size()); }
    QW_DAECabinet* GetDAE(unsigned int index);
    QW_DAECabinet* GetDAEByPrefix(int prefix);
    const QW_ComponentList& GetDAEPrefixList() const { return daePrefixes_; }
    const QW_VTrelkFeatures& GetFeatures() const { return features_; }

    int GetDiskWriteCacheState_Type1() const { return features_.GetDiskWriteCacheState_Type1(); }
    int GetDiskWriteCacheState_Type0() const { return features_.GetDiskWriteCacheState_Type0(); }
    int GetRAIDOptimizationType() const { return features_.GetRAIDOptimizationType(); }
    QW_ERROR SetDiskWriteCacheState_Type1(int state);
    QW_ERROR SetDiskWriteCacheState_Type0(int state);
    QW_ERROR SetRAIDOptimizationType(int type);

    void GetIdentifier(std::string& identifier) const override { identifier = dpe_.GetSerialNumber(); }
    int GetAutoFormatState() const override { return features_.GetAutoFormatState(); }
    QW_SubsystemDescriptor* GetSubsystemDescriptor() override { return _getDescriptor(dpe_.GetSPType()); }
    const char* GetSeriesNumberString() const override;
    int IsDownloadToSpecificDisksSupported() const override { return features_.IsDownloadToSpecificDisksSupported(); }

    int UpdateSkelmSubsystem(const QW_SkelmSubsystem& other);
    void _mergeObjects(QW_ObjectList& objects) override;
    int _extractDAEChanges(QW_ObjectList& objects, QW_ComponentList& prefixes, std::vector<QW_DAECabinet*>& daes,
                           QW_MergeMarks& consumed);
    void _handleDAEChanges(const QW_ComponentList& prefixes, const std::vector<QW_DAECabinet*>& daes);
    void _resetSPs();

    void CollectChangedObjects(std::vector<QW_Object*>& list, const platform::Time& since) override;
    void saveGuts(platform::OutStream& out) const override;
    void restoreGuts(platform::InStream& in) override;

private:
    void _addSPs();
    // Appends a copy of the DAE and places it in the cabinet list.
    QW_DAECabinet* _appendDAE(const QW_DAECabinet& dae);

    QW_DPECabinet dpe_;
    std::list<QW_DAECabinet> daes_;  // the cabinet list points at these elements
    QW_ComponentList daePrefixes_{QW_ComponentList::kEnclosurePrefixes};
    QW_VTrelkFeatures features_;
    // By enclosure prefix, the suffix of the SP whose factory last reported
    // the enclosure present; not streamed, not copied.
    std::map<int, int> enclosureSeenBy_;
};
