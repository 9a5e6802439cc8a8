/*
 * Writes the SP reports. The four system reports share SpSystemReport, whose Run walks the SP
 * subsystems and hands each argument to the subclass's WriteField. The sp command walks every SP
 * of each subsystem itself. FindSpTrio picks SP A, SP B and the SP whose figures stand for the
 * whole subsystem, and Of writes N/A wherever an SP is missing. Memory figures come from one SP's
 * counters by subtraction clamped at 0, and systemmemory and sp -mem use the same derivation.
 */
#include "cli/sp_commands.h"

#include "cli/cli_messages.h"
#include "cli/cli_messages_commands.h"
#include "cli/command_factory.h"
#include "cli/invocation.h"
#include "cli/report_text.h"
#include "foundation/qw_class_ids.h"
#include "manage/qw_host_connection.h"
#include "manage/qw_multi_host_raidxx.h"
#include "manage/qw_sp_subsystem.h"
#include "model/qw_partition.h"
#include "model/qw_sp_device.h"

using clireport::RevisionText;
using clireport::TwoDigits;
using clireport::Unsigned;

namespace {

// Written through Of for a missing SP, and directly for fields that no SP supplies (package type,
// queue, serial number and others).
const char* NotAvailable() { return climsg::SharedWord(climsg::kNotAvailable); }

// Only exactly 1 reads as enabled; 0 and every other value read as disabled.
const char* EnabledText(int enabled) {
    return climsg::SharedWord(enabled == 1 ? climsg::kEnabled : climsg::kDisabled);
}

// What is left of a memory figure once a part of it is taken away. A part
// larger than what it is taken from (an SP whose peer built it without
// memory, its total 0 beside partitions of the array's shared layout) leaves
// nothing: 0, never a 32-bit wrap that reads as four gigabytes.
uint32_t Less(uint32_t figure, uint32_t part) { return figure > part ? figure - part : 0; }

// Memory figures of one SP, all for cache and partition number 0.
uint32_t Total(const QW_SPDevice& sp) { return static_cast<uint32_t>(sp.GetTotalMemory()); }
uint32_t User(const QW_SPDevice& sp) { return sp.GetUserMemory(); }
// Total less user memory; when user memory is above the total the result is 0, not a wrap.
uint32_t SystemBuffer(const QW_SPDevice& sp) { return Less(Total(sp), User(sp)); }
uint32_t WriteCache(const QW_SPDevice& sp) { return sp.GetWriteCacheSizeInMB(0); }
uint32_t ReadCache(const QW_SPDevice& sp) { return sp.GetReadCacheSizeInMB(0); }
uint32_t Raid3(const QW_SPDevice& sp) { return sp.GetR3Partitition(0)->GetSize(); }
uint32_t Extended(const QW_SPDevice& sp) { return sp.GetExtendedPartitition(0)->GetSize(); }
// Example: total 256 and user 200 give a system buffer of 56, so left starts at 200. Taking away
// write cache 50, read cache 30, RAID-3 20 and extended 0 leaves 100. Each step clamps, so the
// result never exceeds the total, and parts larger than what remains give 0.
uint32_t Available(const QW_SPDevice& sp) {
    uint32_t left = Less(Total(sp), SystemBuffer(sp));
    for (uint32_t part : {WriteCache(sp), ReadCache(sp), Raid3(sp), Extended(sp)}) left = Less(left, part);
    return left;
}

// The value of an SP, or "N/A" for a missing one.
template <class F>
std::string Of(const QW_SPDevice* sp, F value) {
    // The callable runs only on a non-null SP, so a missing SP never reaches a getter.
    return sp != nullptr ? value(*sp) : std::string(NotAvailable());
}

}  // namespace

// SP A is the SP with suffix 1 and B the one with suffix 2; either may be null.
SpTrio FindSpTrio(QW_SPSubsystem& subsystem) {
    SpTrio t;
    t.a = subsystem.GetSPBySuffix(1);
    t.b = subsystem.GetSPBySuffix(2);
    // A subsystem without host connections counts as reached through SP B.
    bool throughA = subsystem.GetNumberOfHostConnections() > 0 &&
                    subsystem.GetHostConnectionAt(0)->GetSuffix() == 1;
    // When the subsystem is reached through A but has no SP A, the report falls back to B. B may
    // itself be null, and then every field that uses reporting reads N/A.
    t.reporting = (t.a != nullptr && throughA) ? t.a : t.b;
    return t;
}

// ---- the frame of the four system reports ----------------------------------------

SpSystemReport::SpSystemReport(const ArgList& arguments, unsigned int headingEntry,
                               const char* (*switchName)(unsigned int), unsigned int switchCount)
    : SubsystemCommand(arguments, headingEntry), switchName_(switchName), switchCount_(switchCount) {}

// Searches entries 1 to switchCount_ in order. The entry found is what each WriteField switches
// on, and in systemmemory and spcachestat it is also the label number. 0 means the name is none of
// the entries.
unsigned int SpSystemReport::SwitchEntry(const std::string& name) const {
    for (unsigned int e = 1; e <= switchCount_; ++e) {
        if (name == switchName_(e)) return e;
    }
    return 0;
}

// Writes the label and value with no line end; EndLine separates fields.
void SpSystemReport::Line(const char* label, const std::string& value) { output_ << label << value; }

// Writes the same argument list once for each subsystem, with an EndLine before each field and
// after each subsystem.
QW_DebugErrorMessage SpSystemReport::Run(const SubsystemList& subsystems) {
    for (QW_Subsystem* subsystem : subsystems) {
        // Null entries and subsystems that are not SP subsystems, or that fail the cast, are
        // skipped. This holds even when that leaves nothing to write.
        if (subsystem == nullptr || subsystem->IsSPSubsystem() != 1) continue;
        auto* spSubsystem = dynamic_cast<QW_SPSubsystem*>(subsystem);
        if (spSubsystem == nullptr) continue;
        SpTrio sps = FindSpTrio(*spSubsystem);
        for (const std::string& name : arguments_) {
            EndLine();
            WriteField(name, sps);
        }
        EndLine();
    }
    // A final EndLine follows the last subsystem; Run returns OK even when no subsystem qualified.
    EndLine();
    return QW_DebugErrorMessage();
}

// ---- systemmemory ---------------------------------------------------------------------

SystemMemory::SystemMemory(const ArgList& arguments)
    : SpSystemReport(arguments, climsg::kSystemmemory, climsg::SystemMemorySwitch, climsg::kMemBtot) {
    for (unsigned int e = climsg::kMemAsys; e <= climsg::kMemBtot; ++e)
        validSwitches_.push_back(climsg::SystemMemorySwitch(e));
}

void SystemMemory::WriteField(const std::string& name, const SpTrio& sps) {
    unsigned int e = SwitchEntry(name);
    // A name that matches no entry writes nothing.
    if (e == 0) return;
    // Odd entries are SP A's, even ones SP B's; labels share the numbers.
    const QW_SPDevice* sp = (e % 2 == 1) ? sps.a : sps.b;
    uint32_t (*figure)(const QW_SPDevice&) = nullptr;
    // A and B entries of the same pair choose the same figure; any entry not listed shows Total.
    switch (e) {
        case climsg::kMemAsys: case climsg::kMemBsys: figure = SystemBuffer; break;
        case climsg::kMemAwrt: case climsg::kMemBwrt: figure = WriteCache; break;
        case climsg::kMemArd: case climsg::kMemBrd: figure = ReadCache; break;
        case climsg::kMemArd3: case climsg::kMemBrd3: figure = Raid3; break;
        case climsg::kMemAfr: case climsg::kMemBfr: figure = Available; break;
        default: figure = Total; break;
    }
    // The chosen function is captured by the lambda, so one Of call serves every figure, and a
    // missing SP gets N/A under the same label.
    Line(climsg::SystemMemoryLabel(e), Of(sp, [figure](const QW_SPDevice& s) { return std::to_string(figure(s)); }));
}

// ---- systemconfig ---------------------------------------------------------------------

SystemConfig::SystemConfig(const ArgList& arguments)
    : SpSystemReport(arguments, climsg::kSystemconfig, climsg::SystemConfigSwitch, climsg::kConfigSpti) {
    // "-ti" (entry 2) is in the switch table but is no switch of this command.
    for (unsigned int e = climsg::kConfigDt; e <= climsg::kConfigSpti; ++e) {
        if (e != climsg::kConfigTi) validSwitches_.push_back(climsg::SystemConfigSwitch(e));
    }
}

void SystemConfig::WriteField(const std::string& name, const SpTrio& sps) {
    // Every field of this report comes from the reporting SP.
    const QW_SPDevice* sp = sps.reporting;
    using namespace climsg;
    switch (SwitchEntry(name)) {
        case kConfigDt:
            // Written as month/day/four-digit year followed by the weekday name.
            Line(SystemConfigLabel(kConfigLabelDate), Of(sp, [](const QW_SPDevice& s) {
                     // The weekday is spelled by the C library in the process locale.
                     return s.GetSPTime().Format("%m/%d/%Y %A");
                 }));
            break;
        case kConfigFrev:
            Line(SystemConfigLabel(kConfigLabelFirmware), Of(sp, [](const QW_SPDevice& s) {
                     return RevisionText(s.GetMCodeMajorRevision(), s.GetMCodeMinorRevision(),
                                         s.GetMCodePassRevision());
                 }));
            break;
        case kConfigPrev:
            Line(SystemConfigLabel(kConfigLabelProm), Of(sp, [](const QW_SPDevice& s) {
                     return RevisionText(s.GetPROMMajorRevision(), s.GetPROMMinorRevision(),
                                         s.GetPROMPassRevision());
                 }));
            break;
        case kConfigStat:
            Line(SystemConfigLabel(kConfigLabelStatistics), Of(sp, [](const QW_SPDevice& s) {
                     return std::string(EnabledText(s.IsStatisticsLoggingEnabled()));
                 }));
            break;
        // These fields are N/A even when an SP exists: nothing is read from it.
        case kConfigPtype: Line(SystemConfigLabel(kConfigLabelPackage), NotAvailable()); break;
        case kConfigIoreq:
            Line(SystemConfigLabel(kConfigLabelRequests),
                 Of(sp, [](const QW_SPDevice& s) { return std::to_string(s.GetMaxRequests()); }));
            break;
        // The -iocmp switch writes two labelled lines, total reads and then total writes, with an
        // EndLine between them.
        case kConfigIocmp:
            Line(SystemConfigLabel(kConfigLabelReads),
                 Of(sp, [](const QW_SPDevice& s) { return std::to_string(s.GetTotalReads()); }));
            EndLine();
            Line(SystemConfigLabel(kConfigLabelWrites),
                 Of(sp, [](const QW_SPDevice& s) { return std::to_string(s.GetTotalWrites()); }));
            break;
        case kConfigQue: Line(SystemConfigLabel(kConfigLabelQueue), NotAvailable()); break;
        case kConfigRer: Line(SystemConfigLabel(kConfigLabelRecovered), NotAvailable()); break;
        case kConfigTn: Line(SystemConfigLabel(kConfigLabelNegotiate), NotAvailable()); break;
        case kConfigPg8: Line(SystemConfigLabel(kConfigLabelPage8), NotAvailable()); break;
        case kConfigSpti:
            // The time of day only, each part padded: 9, 5 and 30 give "09:05:30".
            Line(SystemConfigLabel(kConfigLabelSpTime), Of(sp, [](const QW_SPDevice& s) {
                     platform::Time t = s.GetSPTime();
                     return TwoDigits(t.Hour()) + ":" + TwoDigits(t.Minute()) + ":" + TwoDigits(t.Second());
                 }));
            break;
        // Unknown names write nothing here. So does "-ti": SwitchEntry still matches it, because
        // switchCount_ is kConfigSpti.
        default: break;
    }
}

// ---- systemcache ----------------------------------------------------------------------

SystemCache::SystemCache(const ArgList& arguments)
    : SpSystemReport(arguments, climsg::kSystemcache, climsg::SystemCacheSwitch, climsg::kCacheUnd) {
    for (unsigned int e = climsg::kCacheWrt; e <= climsg::kCacheUnd; ++e)
        validSwitches_.push_back(climsg::SystemCacheSwitch(e));
}

// Write cache state, mirroring and page size come from the reporting SP. Read cache state and
// dirty pages are per SP, so one missing SP gives N/A only on its own line.
void SystemCache::WriteField(const std::string& name, const SpTrio& sps) {
    using namespace climsg;
    auto dirty = [](const QW_SPDevice& s) { return Unsigned(s.GetDirtyPages(0)); };
    auto readState = [](const QW_SPDevice& s) { return s.GetReadCacheStateAsString(0); };
    switch (SwitchEntry(name)) {
        case kCacheWrt:
            Line(SystemCacheLabel(kCacheLabelWrite),
                 Of(sps.reporting, [](const QW_SPDevice& s) { return s.GetWriteCacheStateAsString(0); }));
            break;
        case kCacheRd:
            // The -rd switch writes two lines, SP A's state and then SP B's.
            Line(SystemCacheLabel(kCacheLabelReadA), Of(sps.a, readState));
            EndLine();
            Line(SystemCacheLabel(kCacheLabelReadB), Of(sps.b, readState));
            break;
        case kCacheMir:
            Line(SystemCacheLabel(kCacheLabelMirrored), Of(sps.reporting, [](const QW_SPDevice& s) {
                     return std::string(EnabledText(s.IsWriteCacheMirrored(0)));
                 }));
            break;
        case kCachePg:
            Line(SystemCacheLabel(kCacheLabelPageSize),
                 Of(sps.reporting, [](const QW_SPDevice& s) { return std::to_string(s.GetReadCachePageSize(0)); }));
            break;
        case kCacheSpad: Line(SystemCacheLabel(kCacheLabelDirtyA), Of(sps.a, dirty)); break;
        case kCacheSpbd: Line(SystemCacheLabel(kCacheLabelDirtyB), Of(sps.b, dirty)); break;
        default: break;  // -und: no field
    }
}

// ---- spcachestat ----------------------------------------------------------------------

SpCacheStat::SpCacheStat(const ArgList& arguments)
    : SpSystemReport(arguments, climsg::kSpcachestat, climsg::SpCacheStatSwitch, climsg::kStatLowmk) {
    for (unsigned int e = climsg::kStatAtot; e <= climsg::kStatLowmk; ++e)
        validSwitches_.push_back(climsg::SpCacheStatSwitch(e));
}

// Total and dirty pages are per SP. Unassigned pages and both hit percentages come from the
// reporting SP. Every count prints as an unsigned 32-bit value, and labels are looked up by the
// same entry number.
void SpCacheStat::WriteField(const std::string& name, const SpTrio& sps) {
    using namespace climsg;
    auto pages = [](const QW_SPDevice& s) { return Unsigned(s.GetTotalPages(0)); };
    auto dirty = [](const QW_SPDevice& s) { return Unsigned(s.GetDirtyPages(0)); };
    unsigned int e = SwitchEntry(name);
    switch (e) {
        case kStatAtot: Line(SpCacheStatLabel(e), Of(sps.a, pages)); break;
        case kStatBtot: Line(SpCacheStatLabel(e), Of(sps.b, pages)); break;
        case kStatUnstot:
            Line(SpCacheStatLabel(e),
                 Of(sps.reporting, [](const QW_SPDevice& s) { return Unsigned(s.GetUnassignedPages(0)); }));
            break;
        case kStatSpad: Line(SpCacheStatLabel(e), Of(sps.a, dirty)); break;
        case kStatSpbd: Line(SpCacheStatLabel(e), Of(sps.b, dirty)); break;
        case kStatRdhit:
            Line(SpCacheStatLabel(e),
                 Of(sps.reporting, [](const QW_SPDevice& s) { return Unsigned(s.GetReadHitPercentage(0)); }));
            break;
        case kStatWrthit:
            Line(SpCacheStatLabel(e),
                 Of(sps.reporting, [](const QW_SPDevice& s) { return Unsigned(s.GetWriteHitPercentage(0)); }));
            break;
        // These two entries are accepted switches but write no field.
        default: break;  // -himk, -lowmk: no field
    }
}

// ---- sp ---------------------------------------------------------------------------------

Sp::Sp(const ArgList& arguments) : Command(arguments) {
    for (unsigned int e = climsg::kSpType; e <= climsg::kSpPsig; ++e) validSwitches_.push_back(climsg::SpSwitch(e));
}

// Returns 1 when position s is unreachable and 0 when some host connection has suffix s. present
// is set to 0 only for a faulted SP. For s of 1 it looks up the SP with suffix 1; any other s
// looks up suffix 2, so position 3 tests SP B's state but host connections of suffix 3.
int Sp::CheckSPConnection(int s, int& present, QW_SPSubsystem& subsystem) {
    QW_SPDevice* sp = subsystem.GetSPBySuffix(s == 1 ? 1 : 2);
    // A missing SP counts as present but unreachable, so -id prints N/A rather than the faulted
    // label.
    if (sp == nullptr) {
        present = 1;
        return 1;
    }
    // A faulted SP is marked absent and unreachable; -id then prints the faulted label.
    if (sp->IsFaulted() == 1) {
        present = 0;
        return 1;
    }
    present = 1;
    // Example: with host connections of suffix 2 only, s of 1 returns 1 and s of 2 returns 0.
    for (unsigned int i = 0; i < subsystem.GetNumberOfHostConnections(); ++i) {
        if (subsystem.GetHostConnectionAt(i)->GetSuffix() == s) return 0;
    }
    return 1;
}

QW_DebugErrorMessage Sp::Execute() {
    // The header is written before the lookup, so it is in output_ even when no array is found.
    WriteReportHeader(climsg::kSp);
    std::vector<QW_SPSubsystem*> subsystems = GetCliManager().GetSPSubsystemsOnHost(GetCliInvocation().hostName);
    // A host with no array is a failure, as in every other report, not an
    // empty report.
    if (subsystems.empty()) return MakeCliError("Sp::Execute", climsg::LookupError(2));
    WriteBody(subsystems);
    output_.Close();
    return QW_DebugErrorMessage();
}

void Sp::WriteBody(const std::vector<QW_SPSubsystem*>& subsystems) {
    using namespace climsg;
    for (QW_SPSubsystem* subsystem : subsystems) {
        if (subsystem == nullptr) continue;
        unsigned int count = subsystem->GetNumberOfSPs();
        // Positions 1 to 3; a position without flags reads as unreachable.
        int present[4] = {1, 1, 1, 1};
        int unreachable[4] = {1, 1, 1, 1};
        // Only positions up to both the SP count and 3 are checked. With 2 SPs, positions 1 and 2
        // are checked and position 3 keeps its defaults.
        for (int s = 1; s <= 3 && static_cast<unsigned int>(s) <= count; ++s)
            unreachable[s] = CheckSPConnection(s, present[s], *subsystem);

        for (unsigned int k = 0; k < count; ++k) {
            QW_SPDevice* sp = subsystem->GetSPAt(k);
            EndLine();
            // Each SP's section opens with the name prefix and its suffix, followed by two EndLine
            // calls.
            output_ << SpLabel(kSpNamePrefix) << sp->GetSuffixAsString();
            EndLine();
            EndLine();
            // Switches are written in argument order for every SP; a switch given twice is written
            // twice.
            for (const std::string& name : arguments_) {
                if (name == SpSwitch(kSpType)) {
                    unsigned int type;
                    // Each subsystem class id maps to a type label, and any id not listed reads as
                    // unsupported.
                    switch (subsystem->isA()) {
                        case 0x0f: type = kSpTypeDpe; break;
                        case 0x38: type = kSpTypeSevenSlot; break;
                        case 0x3c: type = kSpTypeTenSlot; break;
                        case 0x3e: type = kSpTypeTwentySlot; break;
                        case 0x40: type = kSpTypeThirtySlot; break;
                        default: type = kSpTypeUnsupported; break;
                    }
                    output_ << SpLabel(kSpLabelType) << SpLabel(type);
                    EndLine();
                } else if (name == SpSwitch(kSpRev)) {
                    // A firmware major revision of 0 counts as unknown, so both the firmware and
                    // the PROM lines show N/A, whatever the PROM revision holds.
                    bool known = sp->GetMCodeMajorRevision() != 0;
                    output_ << SpLabel(kSpLabelFirmware)
                            << (known ? RevisionText(sp->GetMCodeMajorRevision(), sp->GetMCodeMinorRevision(),
                                                     sp->GetMCodePassRevision())
                                      : std::string(NotAvailable()));
                    EndLine();
                    output_ << SpLabel(kSpLabelProm)
                            << (known ? RevisionText(sp->GetPROMMajorRevision(), sp->GetPROMMinorRevision(),
                                                     sp->GetPROMPassRevision())
                                      : std::string(NotAvailable()));
                    EndLine();
                } else if (name == SpSwitch(kSpSer)) {
                    // The serial number is always N/A.
                    output_ << SpLabel(kSpLabelSerial) << NotAvailable();
                    EndLine();
                } else if (name == SpSwitch(kSpMem)) {
                    uint32_t total = Total(*sp);
                    // The same parts as systemmemory's available memory.
                    uint32_t free = Available(*sp);
                    // Six lines in fixed order, each value streamed as a plain number.
                    const std::pair<unsigned int, uint32_t> lines[] = {
                        {kSpLabelTotalMemory, total},       {kSpLabelUserMemory, User(*sp)},
                        {kSpLabelReadCache, ReadCache(*sp)}, {kSpLabelWriteCache, WriteCache(*sp)},
                        {kSpLabelRaid3, Raid3(*sp)},         {kSpLabelFreeMemory, free},
                    };
                    for (const auto& [label, value] : lines) {
                        output_ << SpLabel(label) << value;
                        EndLine();
                    }
                } else if (name == SpSwitch(kSpId)) {
                    // The position counts SPs from 1 by their index in the subsystem, not by
                    // suffix.
                    unsigned int position = k + 1;
                    output_ << SpLabel(kSpLabelScsiId);
                    // A faulted SP prints the faulted label first. N/A follows for positions past
                    // 3, unreachable positions or SPs without front ends; otherwise the first
                    // front end's ID is shown. For example, the fourth SP always reads N/A.
                    if (position <= 3 && present[position] == 0) {
                        output_ << SpLabel(kSpFaulted);
                    } else if (position > 3 || unreachable[position] == 1 || sp->GetNumberOfFrontEnds() <= 0) {
                        output_ << NotAvailable();
                    } else {
                        output_ << Unsigned(sp->GetFrontEndID(0));
                    }
                    EndLine();
                } else if (name == SpSwitch(kSpSig)) {
                    // Both signatures print as unsigned 32-bit values.
                    output_ << SpLabel(kSpLabelSignature) << Unsigned(sp->GetSignature());
                    EndLine();
                } else if (name == SpSwitch(kSpPsig)) {
                    output_ << SpLabel(kSpLabelPeerSignature) << Unsigned(sp->GetPeerSignature());
                    EndLine();
                }
            }
        }
    }
}

// Each creator returns a new command that the caller owns and must delete.
Command* CreateSpCommand(const ArgList& arguments) { return new Sp(arguments); }
Command* CreateSpCacheStatCommand(const ArgList& arguments) { return new SpCacheStat(arguments); }
Command* CreateSystemCacheCommand(const ArgList& arguments) { return new SystemCache(arguments); }
Command* CreateSystemConfigCommand(const ArgList& arguments) { return new SystemConfig(arguments); }
Command* CreateSystemMemoryCommand(const ArgList& arguments) { return new SystemMemory(arguments); }
