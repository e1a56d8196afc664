// What ThreadSanitizer is told of libpulse's own races in the sound tests; read at start, unused in other builds.
//
// libpulse recycles its packets and tag structures through lock-free free lists that every
// connection in the process shares, and reads the server's shared ring with atomics of its
// own. Those atomics are in the uninstrumented library, so ThreadSanitizer sees a buffer
// written by one connection's thread, put back on the list, then written by another
// connection's thread, with nothing in between: both accesses are inside these functions,
// with no frame of ours in either stack. Every other race still fails the test.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:pa_packet_new_data\n"
           "race:pa_tagstruct_puts\n"
           "race:pa_tagstruct_put_arbitrary\n"
           "race:pa_srbchannel_read\n"
           "race:pa_iochannel_read_with_ancil_data\n";
}
