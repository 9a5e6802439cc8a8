// The identity of the sending side that every request carries: the local
// host's name and address, and the user the process runs as. The system's
// own source asks the operating system; tests install a fixed one.
#pragma once

#include <string>

class QW_LocalIdentity {
public:
    virtual ~QW_LocalIdentity() = default;
    // The canonical name of the local host; a single blank when it cannot be read.
    virtual std::string HostName() = 0;
    // The first IPv4 address of the host name in dotted form; a single blank
    // when the name has none.
    virtual std::string HostAddress() = 0;
    // The user name; empty when it cannot be determined.
    virtual std::string UserName() = 0;

    // The source in use: the installed one, else the system's.
    static QW_LocalIdentity& Current();
    // Installs a source (not owned; nullptr restores the system's); returns
    // the previous one (nullptr for the system's).
    static QW_LocalIdentity* Install(QW_LocalIdentity* identity);
};

// An identity that names nothing: for tools that build streams which must
// neither ask the system nor carry the names of the machine they ran on.
class QW_BlankLocalIdentity : public QW_LocalIdentity {
public:
    std::string HostName() override { return std::string(); }
    std::string HostAddress() override { return std::string(); }
    std::string UserName() override { return std::string(); }
};
