#include "engine/store/catalog/driver.h"

#include "engine/store/catalog/state.h"

namespace orvex {
namespace {

constexpr Site read_site{1352};
constexpr Site get_site{1355};
constexpr Site change_site{1358};
constexpr Site write_site{1359};
constexpr Site step_site{1361};

}  // namespace

CatalogDriver::CatalogDriver(ZRCATSTATE& catalog) : catalog_(catalog), api_(catalog.api) {}

int CatalogDriver::get(RecordRef&, MoveMode) { return fail(api_, Error::not_available, get_site); }
int CatalogDriver::put(RecordRef) { return fail(api_, Error::unsupported, change_site); }

int CatalogDriver::read(RecordRef&, MoveMode, Bytes&) {
  return fail(api_, Error::not_available, read_site);
}

int CatalogDriver::write(RecordRef&, const EncodedRecord&) {
  return fail(api_, Error::unsupported, write_site);
}

int CatalogDriver::read_own(MoveMode, Bytes&) {
  return fail(api_, Error::not_available, read_site);
}

int CatalogDriver::write_own(const EncodedRecord&) {
  return fail(api_, Error::unsupported, write_site);
}

int CatalogDriver::remove(RecordId) { return fail(api_, Error::unsupported, change_site); }

int CatalogDriver::find(std::string_view, RecordRef&) {
  return fail(api_, Error::unsupported, change_site);
}

int CatalogDriver::step(RecordId&, MoveMode) { return fail(api_, Error::not_available, step_site); }
RecordId CatalogDriver::count() { return fail(api_, Error::not_available, step_site); }

}  // namespace orvex
