// Numbers rendered through a digit format such as "###".
#pragma once

#include "print/channel.hpp"

namespace brenk::print {

void formatNumber(Run& run, NumberFormat& format, values::Single value, Channel channel);

}  // namespace brenk::print
