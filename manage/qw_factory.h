// QW_Factory: whatever answers requests for a subsystem. The agent client
// (QW_ClientFactory) sends them over the network; a server factory answers
// them directly through a pipe to an SP.
#pragma once

#include <string>

class QW_ERROR;
class QW_Request;

class QW_Factory {
public:
    explicit QW_Factory(const std::string& name) : name_(name) {}
    virtual ~QW_Factory() = 0;
    QW_Factory(const QW_Factory&) = delete;
    QW_Factory& operator=(const QW_Factory&) = delete;

    // Processes the request and leaves the outcome in result.
    virtual void ProcessRequest(QW_ERROR& result, QW_Request* request) = 0;
    // 1 when the factory serves the named device; a factory answers to no
    // name unless a subclass says so.
    virtual int MatchesName(const std::string& name);

    std::string GetName() const { return name_; }
    // Factories are found by identity.
    int operator==(const QW_Factory& other) const { return this == &other ? 1 : 0; }

private:
    std::string name_;
};
