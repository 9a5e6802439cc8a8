// The firmware download commands firmware (SP firmware) and drive_firmware
// (disk-drive firmware). Both name a firmware file on the agent's host, ask
// the user to confirm when the download reboots the storage subsystem, and
// send one firmware request per SP subsystem of the invocation's device.
#pragma once

#include <iosfwd>

#include "cli/command_support.h"

// The console the confirmation dialogue uses: standard input and output
// unless a test installed others (null restores them; not owned).
void SetFirmwareConsole(std::istream* in, std::ostream* out);

class FirmwareDownload : public SubsystemCommand {
public:
    QW_DebugErrorMessage Parse() override;
    // Asks first when the download must be confirmed; an answer other than
    // "y" or "Y" ends the command with success, sending nothing and leaving
    // the output file empty.
    QW_DebugErrorMessage Execute() override;
    // The downloads for a given subsystem list (the output file is open).
    QW_DebugErrorMessage Run(const SubsystemList& subsystems) override;

    const std::string& GetFileName() const { return fileName_; }
    int GetOverride() const { return override_; }

protected:
    struct Texts {
        const char* parseOrigin;
        const char* executeOrigin;
        const char* usage;
        const char* failure;
        const char* success;
        unsigned int headingEntry;
        const char* overrideSwitch;
    };
    FirmwareDownload(const ArgList& arguments, const Texts& texts);
    // 1 when the download must be confirmed first.
    virtual int NeedsConfirmation() const = 0;
    virtual int DownloadOption() const = 0;
    virtual int InstallOption() const = 0;
    virtual void TakeSwitches() {}
    int HasArgument(const char* name) const;

    std::string fileName_;
    int override_ = 0;

private:
    // Asks on the console; 1 when the answer is "y" or "Y".
    static int Confirm();

    Texts texts_;
};

class Firmware : public FirmwareDownload {
public:
    explicit Firmware(const ArgList& arguments);
    int GetReboot() const { return reboot_; }

protected:
    int NeedsConfirmation() const override { return reboot_ == 1 && override_ == 0 ? 1 : 0; }
    int DownloadOption() const override { return reboot_; }
    int InstallOption() const override { return 0; }
    void TakeSwitches() override;

private:
    int reboot_ = 0;
};

class DriveFirmware : public FirmwareDownload {
public:
    explicit DriveFirmware(const ArgList& arguments);

protected:
    int NeedsConfirmation() const override { return override_ == 0 ? 1 : 0; }
    int DownloadOption() const override { return 1; }
    int InstallOption() const override { return 1; }
};
