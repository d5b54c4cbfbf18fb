#include "LiveView.h"

namespace vrs::alpaca {

void LiveView::install(httplib::Server&) {
    (void)devices_;
}

}  // namespace vrs::alpaca
