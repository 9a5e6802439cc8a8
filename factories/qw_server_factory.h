// QW_ServerFactory: a factory that answers requests itself, by reading and
// writing the vendor mode pages of one storage processor (SP) through a pipe,
// instead of sending them to an agent. It owns its pipe.
//
// The static detection operations tell what kind of array sits behind a
// freshly opened pipe; their result (a subsystem class ID) chooses the
// factory to create. Two factories answer every request with a refusal: the
// one of an array of an unsupported kind and the one of an array whose SP
// cannot be reached.
#pragma once

#include <string>

#include "foundation/qw_error.h"
#include "manage/qw_factory.h"
#include "manage/qw_request.h"

class QW_Pipe;
class QW_PollRequest;

class QW_ServerFactory : public QW_Factory {
  public:
    // Takes the pipe over (it must not be null); the factory is named after
    // the pipe's device name.
    explicit QW_ServerFactory(QW_Pipe* pipe);
    ~QW_ServerFactory() override;

    // The answer to a request no subclass handles: a trace line with the
    // request's class ID and reason 21.
    void ProcessRequest(QW_ERROR& result, QW_Request* request) override;
    // 1 when the name equals the factory's name exactly (case counts).
    int MatchesName(const std::string& name) override;

    // Identifies the array behind a SCSI pipe: INQUIRY, then the page query.
    // An INQUIRY that fails gives class 0x1b and its error.
    static QW_ERROR InquireAndQueryPipe(QW_Pipe* pipe, int& classId, int& spId, std::string& vendor,
                                        std::string& product, std::string& name);
    // The same for a serial pipe, which has no INQUIRY.
    static QW_ERROR QueryPipe(QW_Pipe* pipe, int& classId, int& spId, std::string& vendor,
                              std::string& product, std::string& name);

    QW_Pipe* GetPipe() const { return pipe_; }

  protected:
    // Reads every page a poll needs and appends the subsystem object it
    // builds to the list (which then owns it).
    virtual QW_ERROR _poll(QW_PollRequest* request, QW_ObjectList& returned) = 0;

    // Pages 0x26 and 0x37: the SP's identity and the cabinet type.
    static QW_ERROR _queryPipe(QW_Pipe* pipe, int& classId, int& spId, std::string& vendor,
                               std::string& product, std::string& name);

    QW_Pipe* pipe_;
};

// The factory of an array of a kind the system does not manage: every
// request, a poll included, is refused with reason 28.
class QW_UnsupportedServerFactory : public QW_ServerFactory {
  public:
    explicit QW_UnsupportedServerFactory(QW_Pipe* pipe) : QW_ServerFactory(pipe) {}
    void ProcessRequest(QW_ERROR& result, QW_Request* request) override;

  protected:
    QW_ERROR _poll(QW_PollRequest* request, QW_ObjectList& returned) override;
};

// The factory of an array whose SP cannot be reached: every request is
// refused with reason 29.
class QW_InaccessibleServerFactory : public QW_ServerFactory {
  public:
    explicit QW_InaccessibleServerFactory(QW_Pipe* pipe) : QW_ServerFactory(pipe) {}
    void ProcessRequest(QW_ERROR& result, QW_Request* request) override;

  protected:
    QW_ERROR _poll(QW_PollRequest* request, QW_ObjectList& returned) override;
};
