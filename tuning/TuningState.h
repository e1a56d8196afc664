// The receiver's tuning variables, shared by every control that tunes or stores.
#pragma once

#include <cstdint>

namespace varnox {

struct TuningState {
    std::int32_t PllCount = 0;        // PLL feedback count N, a copy of the tuning position
    std::int32_t OutputDivider = 0;   // register 0x0C; only the low byte is sent
    std::int32_t PllReg40 = 0;        // register bytes of the last encoding
    std::int32_t PllReg41 = 0;
    std::int32_t PllReg42 = 0;
    std::int32_t PllOddBit = 0;       // PllCount mod 2
    std::int32_t ChipAddress = 0;     // I2C write address: 0xD2 registers, 0xD0 EEPROM
    double BandFactor = 0.0;          // readout kHz per count = BandFactor / 4
    bool HighBand = false;            // 10...30 MHz band: reference code 23 instead of 48
    std::int32_t InputIndex = 0;      // input selector code 0..7 (In1..In8)
    std::int32_t AttenIndex = 0;      // attenuator step code 0..2 (0, -10, -20 dB)
};

}  // namespace varnox
