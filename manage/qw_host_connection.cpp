/*
 * Host connections keep their streamed fields apart from two local ones, the caller host name and
 * the last poll time. Copy construction carries the local fields, but assignment, updates and
 * streaming leave them alone. The factory name travels as an expansion item of the object part,
 * and restoring falls back to the device name when that item is absent. The factory-bound subclass
 * adds a borrowed factory pointer, which assignment copies and destruction merely clears.
 */
#include "manage/qw_host_connection.h"

#include "model/qw_device.h"

QW_HostConnection::QW_HostConnection() = default;

QW_HostConnection::QW_HostConnection(const std::string& hostName, const std::string& hostAddress,
                                     const std::string& deviceName, int suffix,
                                     const std::string& description,
                                     const std::string& contactPerson,
                                     const std::string& arrayName, const std::string& factoryName)
    : hostName_(hostName),
      hostAddress_(hostAddress),
      deviceName_(deviceName),
      suffix_(suffix),
      description_(description),
      contactPerson_(contactPerson),
      arrayName_(arrayName),
      factoryName_(factoryName) {}

QW_HostConnection::QW_HostConnection(const std::string& deviceName)
    : deviceName_(deviceName), factoryName_(deviceName) {}

QW_HostConnection::QW_HostConnection(const QW_HostConnection& other)
    : QW_Object(other),
      hostName_(other.hostName_),
      hostAddress_(other.hostAddress_),
      callerHostName_(other.callerHostName_),
      deviceName_(other.deviceName_),
      status_(other.status_),
      suffix_(other.suffix_),
      description_(other.description_),
      contactPerson_(other.contactPerson_),
      arrayName_(other.arrayName_),
      lastPollTime_(other.lastPollTime_),
      factoryName_(other.factoryName_) {}

QW_HostConnection::~QW_HostConnection() = default;

void QW_HostConnection::_copyStreamed(const QW_HostConnection& other) {
    hostName_ = other.hostName_;
    hostAddress_ = other.hostAddress_;
    deviceName_ = other.deviceName_;
    status_ = other.status_;
    suffix_ = other.suffix_;
    description_ = other.description_;
    contactPerson_ = other.contactPerson_;
    arrayName_ = other.arrayName_;
    factoryName_ = other.factoryName_;
}

QW_HostConnection& QW_HostConnection::operator=(const QW_HostConnection& other) {
    // The self check skips both the field copies and the object-part assignment for x = x.
    if (&other == this) return *this;
    _copyStreamed(other);
    QW_Object::operator=(other);
    return *this;
}

int QW_HostConnection::UpdateHostConnection(const QW_HostConnection& other) {
    if (&other == this) return 0;
    bool changed = hostName_ != other.hostName_ || hostAddress_ != other.hostAddress_ ||
                   deviceName_ != other.deviceName_ || suffix_ != other.suffix_ ||
                   description_ != other.description_ || contactPerson_ != other.contactPerson_ ||
                   arrayName_ != other.arrayName_ || factoryName_ != other.factoryName_;
    // UpdateError is called on every update, even when a plain field already differs, and its
    // non-zero result alone counts as a change.
    if (status_.UpdateError(other.status_)) changed = true;
    if (!changed) return 0;
    // Any change copies every streamed field, not just the ones that differ.
    operator=(other);
    return 1;
}

void QW_HostConnection::SetConnectionStatus(const QW_ERROR& status) {
    // The flag is read before the assignment, because afterwards the two statuses would always
    // compare equal.
    bool okChanged = status_.IsOK() != status.IsOK();
    status_ = status;
    if (okChanged) _notifyObservers();
}

void QW_HostConnection::saveGuts(platform::OutStream& out) const {
    // Saving refreshes the factory-name item on the connection itself, as
    // every peer expects to find it there.
    QW_HostConnection* self = const_cast<QW_HostConnection*>(this);
    self->RemoveExpansionItems(QW_HostConnection_ClassId);
    self->AddExpansionStringItem(QW_HostConnection_ClassId, factoryName_);
    QW_Object::saveGuts(out);
    // Fields follow in the order restoreGuts reads them. The caller host name, the last poll time
    // and a separate factory name field are not written.
    out.PutString(hostName_);
    out.PutString(hostAddress_);
    out.PutString(deviceName_);
    out.PutEmbedded(status_);
    out.PutInt(suffix_);
    out.PutString(description_);
    out.PutString(contactPerson_);
    out.PutString(arrayName_);
}

void QW_HostConnection::restoreGuts(platform::InStream& in) {
    // The object part is read first so that its expansion items are available before the factory
    // name is looked up.
    QW_Object::restoreGuts(in);
    std::string expansionFactoryName;
    GetExpansionStringItem(QW_HostConnection_ClassId, 0, expansionFactoryName);
    hostName_ = in.GetString();
    hostAddress_ = in.GetString();
    deviceName_ = in.GetString();
    in.GetEmbedded(status_);
    // The suffix is passed through the device suffix conversion rather than stored raw.
    suffix_ = QW_Device::DeviceSuffixConvert(static_cast<unsigned int>(in.GetInt()));
    description_ = in.GetString();
    contactPerson_ = in.GetString();
    arrayName_ = in.GetString();
    // A stream without the item, or with an empty one, gets the device name, just as the
    // one-argument constructor does.
    factoryName_ = expansionFactoryName.empty() ? deviceName_ : expansionFactoryName;
}

QW_FactoryHostConnection::QW_FactoryHostConnection(
    QW_Factory* factory, const std::string& hostName, const std::string& hostAddress,
    const std::string& deviceName, int suffix, const std::string& description,
    const std::string& contactPerson, const std::string& arrayName, const std::string& factoryName)
    : QW_HostConnection(hostName, hostAddress, deviceName, suffix, description, contactPerson,
                        arrayName, factoryName),
      factory_(factory) {}

// Starts unbound: factory_ keeps its null default.
QW_FactoryHostConnection::QW_FactoryHostConnection(const QW_HostConnection& connection)
    : QW_HostConnection(connection) {}

// Only clears the pointer; the factory is not owned, so it is not deleted.
QW_FactoryHostConnection::~QW_FactoryHostConnection() { factory_ = nullptr; }

QW_FactoryHostConnection& QW_FactoryHostConnection::operator=(
    const QW_FactoryHostConnection& other) {
    if (&other == this) return *this;
    // The factory pointer is shared, not duplicated, before the base assignment copies the rest.
    factory_ = other.factory_;
    QW_HostConnection::operator=(other);
    return *this;
}

QW_Factory* QW_FactoryHostConnection::_getFactory() const {
    if (factory_ == nullptr) {
        QW_RaiseError("QW_FactoryHostConnection::GetFactory", 4, 0, 0, 0, 0,
                      "QW_FactoryHostConnection::_getFactory() null factory pointer.");
    }
    return factory_;
}
