#include "online/endpoints.h"

namespace tidelark {

Endpoints Endpoints::built() {
    return Endpoints{TIDELARK_NEWS_URL, TIDELARK_WEATHER_URL, TIDELARK_UPDATE_NOTES_URL, TIDELARK_UPDATE_ARCHIVE_URL};
}

} // namespace tidelark
