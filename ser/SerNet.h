#pragma once
#include <stddef.h>

#include <vector>

#include "SerBase.h"

// A device over IPv4: TCP client, UDP to one address ("u" before it) or UDP broadcast ("b"),
// from a definition host:port. Reads wait as long as the expected length allows; a failed
// read or write closes the link (a silent read too, on TCP only), and the next IsOpened
// reconnects. Over UDP a write first drops the datagrams that came before it: they answer no
// request of this write.
class QX_EXPORT CSerNet : public CSerBase {
public:
    explicit CSerNet(const char* definition);
    explicit CSerNet(int port);
    ~CSerNet() override;

    int Open(const char* definition) override;
    int Close() override;
    int IsOpened() override;
    int SetPort(int value) override;
    int Purge() override;
    int Read(unsigned char* buffer, int length, int timeout) override;
    int Write(const unsigned char* buffer, int length) override;
    using CSerBase::Write;
    void UpdParams(const char* definition) override;

    // Slots added after the base's, in this order.
    virtual void InitParams();
    virtual void UpdNote();

    // Whether an error number means the link is gone.
    bool IsConnDropped(unsigned long error);

    enum Mode { MODE_TCP, MODE_UDP, MODE_BROADCAST };
    Mode GetMode() const;
    int RemotePort() const { return m_iRemotePort; }

protected:
    // The peer's address for the current settings; false when the host is not an IPv4
    // address (or did not fit) or the port lies outside 1..65535.
    bool PeerAddress(void* sockaddrIn) const;
    // The link is gone: trace it and close.
    void DropLink(int error);
    // Forgets what is kept of the last datagram.
    void DropKept();

    char m_host[16];
    int32_t m_iReopenCnt;
    uint32_t m_iReopenEvery;
    int32_t m_iRemotePort;
    int32_t m_sock;
    int32_t m_iAgainCnt;
    // The last definition's host text did not fit m_host: Open fails until one that fits.
    bool m_bHostTooLong;
    // UDP and broadcast: a receive takes a whole datagram, so what of it did not fit the
    // Read that took it is kept here (m_kept[m_keptAt..m_keptAt+m_keptLen)) and served by the
    // next Reads before the socket is read again (until the next Write): a frame read as its
    // head and then its body works as on a stream. Room for the largest datagram is made at
    // the first UDP Read.
    std::vector<unsigned char> m_kept;
    size_t m_keptAt;
    size_t m_keptLen;
};
