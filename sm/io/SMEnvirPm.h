#pragma once
#include <stdint.h>

#include "core/SMBase.h"
#include "io/PointRead.h"

// RS-485 PM2.5 dust sensor over Modbus RTU, type 0x502.
class CSMEnvirPm : public CSMBase {
public:
    CSMEnvirPm();

    void RegDb(IDbBase* db, int force) override;
    int ChkDb(tagSMItem* item) override;
    int DataGet(ISerBase* ser, int addr, int wait) override;
    int DataVal(int fld) override;
    int DataUpd(int flags, int* alarmBits, int* snapId, int sid, IDbBase* hist) override;
    int VarEval(char* text) override;

    // Value block: the register big-endian as on the wire, then its value: the sensor's
    // reading in ug/m3. DataVal gives it in tenths, the unit of the type's row.
    uint8_t m_wire[2] = {0, 0};
    uint16_t m_pm = 0;
    qx::PointRead m_read;  // whose reading the display key shows
};
