// QW_SkelmServerFactory: the concrete factory of the DPE-based arrays: a
// disk-processor enclosure with two V7 or V9 SPs, followed by disk-array
// enclosures. A poll reads the pages and answers with one new
// QW_SkelmSubsystem holding the LUNs, the DPE with its SPs, the DAEs (those
// page 0x33 lists, then those only the LUNs reveal), the host connection and
// the feature settings.
#pragma once

#include <memory>
#include <vector>

#include "factories/qw_vtrelk_server_factory.h"
#include "model/qw_sp_device.h"

class QW_SkelmServerFactory : public QW_VTrelkServerFactory {
  public:
    explicit QW_SkelmServerFactory(QW_Pipe* pipe) : QW_VTrelkServerFactory(pipe) {}
    ~QW_SkelmServerFactory() override = default;

    void ProcessRequest(QW_ERROR& result, QW_Request* request) override {
        QW_VTrelkServerFactory::ProcessRequest(result, request);
    }

    std::unique_ptr<QW_DPECabinet> _buildDPECabinet(int prefix);
    // This SP and its peer, SP A first.
    void _createSPList(std::vector<std::unique_ptr<QW_SPDevice>>& sps);
    std::unique_ptr<QW_SPDevice> _buildSP();
    std::unique_ptr<QW_SPDevice> _buildPeerSP();

  protected:
    QW_ERROR _poll(QW_PollRequest* request, QW_ObjectList& returned) override;
};
