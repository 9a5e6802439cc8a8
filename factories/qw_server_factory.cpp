/*
 * Identifies which kind of array sits behind a pipe, and provides the base server factory and the
 * two factories that refuse every request. Detection runs an INQUIRY on SCSI pipes only, then
 * _queryPipe: page 0x26 gives the SP ID and cabinet type, and page 0x37 gives the serial number.
 * The result is a name such as "A-" plus the serial, and a subsystem class chosen by
 * ClassOfCabinet. If the pipe is null or the INQUIRY fails, the class is inaccessible; if a page
 * read fails or the cabinet type is unknown, it is unsupported. The base factory is named after
 * its pipe and deletes that pipe when destroyed.
 */
#include "factories/qw_server_factory.h"

#include "connect/qw_inquiry_page.h"
#include "connect/qw_page26.h"
#include "connect/qw_page37.h"
#include "connect/qw_pipe.h"
#include "connect/qw_scsi_commands.h"
#include "foundation/qw_class_ids.h"
#include "foundation/qw_raidxx_globals.h"
#include "foundation/qw_trace.h"

namespace {

// Runs before pipe_ is set, to give the base class its name; a null pipe is traced and yields an
// empty name instead of being dereferenced.
std::string PipeName(const QW_Pipe* pipe) {
    if (pipe == nullptr) {
        QW_Trace("QW_ServerFactory::QW_ServerFactory() - NULL pipe");
        return std::string();
    }
    return pipe->GetDeviceName();
}

// Cabinet type of page 0x26 to subsystem class ID; 0 for a type the system
// does not manage.
int ClassOfCabinet(int cabinetType) {
    // Several cabinet types share one class, e.g. types 3, 4 and 7 all give the 10-slot class; any
    // type not listed, such as 8, falls to 0, which _queryPipe turns into the unsupported class.
    switch (cabinetType) {
        case 1:
        case 2:
            return QW_20PellinSubsystem_ClassId;
        case 3:
        case 4:
        case 7:
            return QW_10PellinSubsystem_ClassId;
        case 5:
        case 6:
            return QW_7PellinSubsystem_ClassId;
        case 10:
        case 11:
            return QW_30PellinSubsystem_ClassId;
        case 32:
            return QW_SkelmSubsystem_ClassId;
        default:
            return 0;
    }
}

}  // namespace

QW_ServerFactory::QW_ServerFactory(QW_Pipe* pipe) : QW_Factory(PipeName(pipe)), pipe_(pipe) {}

QW_ServerFactory::~QW_ServerFactory() {
    // The factory owns its pipe, so the pipe is deleted together with the factory.
    delete pipe_;
    pipe_ = nullptr;
}

void QW_ServerFactory::ProcessRequest(QW_ERROR& result, QW_Request* request) {
    int classId = request != nullptr ? request->isA() : 0;
    QW_Trace("QW_ServerFactory::ProcessRequest: %d", classId);
    // Every request reaching this base version is refused with reason 21; the class ID is only
    // traced.
    result = QW_MakeError("QW_ServerFactory::ProcessRequest", 21);
}

int QW_ServerFactory::MatchesName(const std::string& name) { return name == GetName() ? 1 : 0; }

QW_ERROR QW_ServerFactory::InquireAndQueryPipe(QW_Pipe* pipe, int& classId, int& spId,
                                               std::string& vendor, std::string& product,
                                               std::string& name) {
    // The outputs are reset first, so every early return leaves spId 0 and empty strings.
    spId = 0;
    vendor.clear();
    product.clear();
    name.clear();
    if (pipe == nullptr) {
        classId = QW_InaccessibleSubsys_ClassId;
        return QW_MakeError("QW_ServerFactory::InquireAndQueryPipe", 4);
    }
    QW_InquiryPage inquiry;
    QW_InquiryCommand command(inquiry);
    QW_DebugErrorMessage status = pipe->ExecuteCommand(command);
    if (!status.IsOK()) {
        // A failed INQUIRY counts as an unreachable SP, so the class is inaccessible rather than
        // unsupported, and the command's status becomes the error.
        classId = QW_InaccessibleSubsys_ClassId;
        return QW_ERROR(status);
    }
    vendor = inquiry.GetVendorId();
    product = inquiry.GetProductId();
    // Vendor and product keep the INQUIRY values unless _queryPipe finds an unknown cabinet and
    // overwrites them.
    return _queryPipe(pipe, classId, spId, vendor, product, name);
}

QW_ERROR QW_ServerFactory::QueryPipe(QW_Pipe* pipe, int& classId, int& spId, std::string& vendor,
                                     std::string& product, std::string& name) {
    // Unlike the SCSI path, vendor, product and name are not cleared here, and a null pipe gives
    // the unsupported class, not the inaccessible one.
    spId = 0;
    if (pipe == nullptr) {
        classId = QW_UnsupportedSubsys_ClassId;
        return QW_MakeError("QW_ServerFactory::QueryPipe", 4);
    }
    return _queryPipe(pipe, classId, spId, vendor, product, name);
}

QW_ERROR QW_ServerFactory::_queryPipe(QW_Pipe* pipe, int& classId, int& spId, std::string& vendor,
                                      std::string& product, std::string& name) {
    QW_Page26 page26;
    QW_DebugErrorMessage status = pipe->ExecuteModeSense(page26);
    if (!status.IsOK()) {
        classId = QW_UnsupportedSubsys_ClassId;
        return QW_ERROR(status);
    }
    QW_Page37 page37;
    status = pipe->ExecuteModeSense(page37);
    // The lookup table is built only after a successful read; a failure of either step ends the
    // query as unsupported.
    if (status.IsOK()) status = page37.InitializeLookupTable();
    if (!status.IsOK()) {
        classId = QW_UnsupportedSubsys_ClassId;
        return QW_ERROR(status);
    }

    // SP ID 0 gives spId 1 with prefix "A-"; any other ID gives spId 2 with "B-". So SP ID 0 and
    // serial S yield the name "A-S".
    if (page26.GetSPID() == 0) {
        spId = 1;
        name = "A-";
    } else {
        spId = 2;
        name = "B-";
    }
    name += page37.GetSystemSerialNumber();

    int cabinetType = page26.GetCabinetType();
    classId = ClassOfCabinet(cabinetType);
    // For an unknown cabinet the vendor and product become the cabinet type's description strings.
    if (classId == 0) {
        classId = QW_UnsupportedSubsys_ClassId;
        vendor = QW_RAIDXX_GLOBALS::CabinetString(cabinetType);
        product = QW_RAIDXX_GLOBALS::GetCabinetTypeAsString(cabinetType);
        QW_Trace("QW_ServerFactory::_queryPipe: %d", cabinetType);
    }
    // Success is returned even for an unsupported cabinet; only classId carries that outcome.
    return QW_ERROR();
}

void QW_UnsupportedServerFactory::ProcessRequest(QW_ERROR& result, QW_Request*) {
    result = QW_MakeError("QW_UnsupportedServerFactory::ProcessRequest", 28);
}

QW_ERROR QW_UnsupportedServerFactory::_poll(QW_PollRequest*, QW_ObjectList&) {
    return QW_MakeError("QW_UnsupportedServerFactory::_poll", 28);
}

void QW_InaccessibleServerFactory::ProcessRequest(QW_ERROR& result, QW_Request*) {
    result = QW_MakeError("QW_InaccessibleServerFactory::ProcessRequest", 29);
}

QW_ERROR QW_InaccessibleServerFactory::_poll(QW_PollRequest*, QW_ObjectList&) {
    return QW_MakeError("QW_InaccessibleServerFactory::_poll", 29);
}
