// QW_RAIDXX_GLOBALS: the texts the libraries show: reason texts of errors and
// the display strings of the array model. Each group of accessors is defined
// in its own source file.
#pragma once

#include <string>
#include <vector>

class QW_HostConnection;

class QW_RAIDXX_GLOBALS {
  public:
    // ---- Reason texts (qw_reasons.cpp) ----
    // The text of a reason code 1 to 77; "Unknown error", with a trace line,
    // for a code that has none (71 to 73 included). The text lives as long
    // as the program.
    static const char* WhyString(int code);
    // "No error": the description of an error value that holds no error.
    static const char* NoErrorString();

    // ---- Display strings (qw_display_strings.cpp, tables in
    // qw_display_tables.cpp and qw_sp_event_table.cpp) ----
    // Every C string returned here is a constant that lives as long as the
    // program; the caller must not free it. An unknown value gives the
    // accessor's invalid text and, for most accessors, one trace line.

    // Unit names by location.
    static const char* GetDeviceString(int deviceType, int prefix, int suffix);
    static const char* FanString(int prefix, int suffix);
    static const char* PowerString(int prefix, int suffix);
    static const char* BatteryString(int prefix, int suffix);
    static const char* LCCString(int prefix, int suffix);
    static const char* SPString(int prefix, int suffix);
    static const char* DiskString(int prefix, int suffix);
    static const char* EnclosureString(int prefix);
    static const char* PCMCIAString();
    static const char* InvalidDeviceString();
    static const char* InvalidFanString();
    static const char* InvalidPowerString();
    static const char* InvalidBatteryString();
    static const char* InvalidDiskString();
    static const char* InvalidSPString();
    static const char* InvalidLCCString();
    static const char* InvalidEnclosureString();

    // Location parts.
    static const char* GetPrefixAsString(int prefix);
    static const char* GetSuffixAsString(int suffix);

    // States.
    static const char* DeviceStateString(int state);
    static const char* DiskStateString(int state);
    static const char* GetCacheStateAsString(int state);
    static const char* GetConnectionStateAsString(int state);
    static const char* LoopFailedOverString();

    // Types.
    static const char* GetRAIDTypeAsString(int type);
    static const char* GetMemoryBankAsString(int bank);
    static const char* CabinetString(int cabinetType);
    static std::string GetCabinetTypeAsString(int cabinetType);
    static const char* GetSeriesNumberString(int series);

    // Bind recommendation results.
    static std::string GetNotEnoughDisksString();
    static std::string GetNoDisksAvailableString();

    // The local host; " " when the lookup gives nothing. Each call asks the
    // system again.
    static std::string GetLocalHostName();
    static std::string GetLocalHostID();
    static std::string GetLocalHostAddress();

    // Subsystem summary lines.
    static void OutputSubsystemName(const std::string& name, std::vector<std::string>& lines);
    // The number of connections, then four lines per connection: where it
    // leads (host, device, suffix), its description, array name and contact
    // person (qw_output_connections.cpp).
    static void OutputConnections(const std::vector<const QW_HostConnection*>& connections,
                                  std::vector<std::string>& lines);
    static std::string GetSeparatorLine();

    // SP event texts. The first form knows every code of the table and gives
    // "(Event Unknown)" with a trace line for any other. The second assigns
    // the text and returns 1 only for the codes whose table text replaces the
    // description an SP sends; else it returns 0, leaves text as it was and
    // does not trace. Only the low 16 bits of the code count.
    static const char* GetSPEventString(int code);
    static int GetSPEventString(int code, std::string& text);
    // The text the two-argument form would set, or nullptr where it sets none.
    static const char* GetSPEventReplacement(int code);
};
