/*
 * Defines the event source's virtual destructor once, out of line.
 */
#include "core/autorefresh/device_events.h"

DeviceEventSource::~DeviceEventSource() = default;
