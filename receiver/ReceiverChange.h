// What a front end is told when the receiver's state changes, so it redraws just that.
#pragma once

namespace varnox {

enum class ReceiverChange {
    BandEdges,    // the edge texts of the band (EdgesRow)
    Readout,      // the readout on show (ShownReadoutKhz)
    CountRange,   // the count's range and page step
    Count,        // the count
    Offset,       // the display offset
    Trim,         // the crystal trim
    Preselector,  // the preselector value
    Input,        // the input selector
    Attenuator,   // the attenuator step
    Dial,         // the dial's fine part, or listening began or ended (DialHz)
};

// Told synchronously, inside the operation, before the stream that follows the change.
class ReceiverListener {
public:
    virtual ~ReceiverListener() = default;
    virtual void ReceiverChanged(ReceiverChange change) = 0;
};

}  // namespace varnox
