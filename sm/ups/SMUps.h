#pragma once
#include "SMUpsTbUps.h"

// Default UPS handler (type 0x300 and every UPS code without a class of its own): the Q1
// family over a serial line. A status request by the point's variant, then "Q2" for the
// input voltages of phases 2 and 3, and the rating ("F") and the identification ("I") until
// the point has answered each: every point keeps its own, and asks again after a poll that
// got no answer. Commands: beeper and battery tests.
class CSMUps : public CSMUpsTbUps {
public:
    CSMUps();
    ~CSMUps() override;

    int DataGet(ISerBase* channel, int address, int wait) override;
    int DoFunc(ISerBase* channel, int address, int command, void* buffer, int length) override;
    using CSMBase::DoFunc;

    // The Q1 number scanner: separators space, '/' and CR; numbers in hundredths.
    static int GetVals(int* out, const char* text, int& pos, int len, int max);
    // A scanned number in tenths, to the nearest (2.27 is 23).
    static int32_t Tenths(int32_t hundredths);
    // A scanned battery voltage in tenths of a volt, times the point's battery factor (its
    // Ext2 in tenths, when above 0: the cells one reading stands for), to the nearest: 7.00
    // with Ext2 13 is 91, 2.13 with Ext2 120 is 256.
    static int32_t BatteryTenths(int32_t hundredths, const tagSMItem* item);

protected:
    void BriefText(char* out, size_t size) override;
    // The status reply carries no load and no battery capacity (Pout, Pbatt, Mbatt), the QGS
    // form no input fault voltage (v1); the rating is the point's once "F" answered it, the
    // maker, model and version once "I" did.
    std::vector<int> UnreadFields() const override;

private:
    // A follow-up request: `wait` before the write (when above 0), 150 ms after it, then
    // `wait` (150 ms when not above 0) before reading up to 256 bytes into reply (257 bytes,
    // NUL-terminated). Returns the count read; 0 when the request was not written whole.
    static int Exchange(ISerBase* channel, const char* request, int wait, uint8_t* reply);
};
