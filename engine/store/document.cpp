/*
 * Turns the document name kept in a catalog record into a full path, an open stream, a set of
 * attributes or a relative name. For local records one helper builds the path, from the
 * collection's own document directory or, in a set, from that of the member the record id points
 * to; remote books branch off before it is reached. The record's filters open as a chain of
 * streams linked by `next`, and attribute requests walk that chain from the outside in. Failures
 * leave their error in the context and come back as -1 or a null stream.
 */
#include "engine/store/document.h"

#include "engine/base/file_stream.h"
#include "engine/base/paths.h"
#include "engine/base/search_lists.h"
#include "engine/store/remote/documents.h"

namespace orvex {
namespace {

// A site goes into the error along with its code, so that equal codes can be told apart:
// `bad_argument` while making a name relative may come from a missing header (25), an unknown
// origin (886) or an empty path (631).
constexpr Site attributes_site{19};
constexpr Site log_site{20};
constexpr Site open_site{23};
constexpr Site relative_site{25};
constexpr Site absolute_site{52};
constexpr Site layer_attributes_site{134};
constexpr Site path_site{631};
constexpr Site origin_site{886};
constexpr Site record_attributes_site{887};
constexpr Site full_path_site{1617};
constexpr Site member_site{1619};

// The chain must not be null, since its first link is followed without a test. A chain of one
// layer is its own innermost.
ZRFILE* innermost(ZRFILE* chain) {
  while (chain->next) chain = chain->next.get();
  return chain;
}

int open_chain(ZRAPIH* api, const std::string& path, std::string_view filters, ChainPurpose purpose,
               Stream& chain) {
  auto* chains = api->state.find<FilterChains>();
  if (!chains) return fail(api, Error::not_available, open_site);
  return chains->open(api, path, filters, {.purpose = purpose}, chain);
}

// In a set, the low bits of the record id select the member: with a mask of 3, id 14 belongs to
// member 2. Callers check `record.header` first, because it is used here untested. `zruffrpd`
// gives a length, so 0 counts as failure too and becomes -1.
int local_path(const ZRBOOK& book, const ZRCREC& record, std::string& path) {
  const CollectionFiles* files =
      book.is_set() ? member_files(book, record.id & book.member_mask) : &book.files;
  if (!files) return fail(book.api, Error::bad_handle, member_site);
  return zruffrpd(book.api, record.header->name, (*files)[FileKey::documents], path) > 0 ? 0 : -1;
}

// What a filter makes of a file has no size that could be told, unless it is a container's member.
int file_attributes(ZRAPIH* api, const std::string& path, ZRFILE* document, bool is_list_file,
                    AttributeMask request, ZRFATTR& answer) {
  // Without an open stream, or when the innermost layer is no file, there is no slot to pass and
  // only the path identifies the file.
  const auto* file = document ? dynamic_cast<FileStream*>(innermost(document)) : nullptr;
  if (zrufgatr(api, path, file ? file->slot() : no_slot, request, answer) != 0) return -1;
  if (!document || is_list_file || !request.has(Attribute::size)) return 0;
  // Only a stream opened on a container's member has position words this far. The member's size is
  // the distance between two of them: data at 1200 and end at 5000 give 3800, not the size of the
  // whole container.
  if (file && file->position.size() > member_data_word) {
    answer.size = file->position[member_end_word] - file->position[member_data_word];
  } else {
    answer.flags.clear(Attribute::size);
  }
  return 0;
}

}  // namespace

Stream zrbfop(ZRAPIH* api, ZRBHANDLE collection, const ZRCREC& record) {
  if (!record.header) {
    zreserr(api, Error::bad_argument, open_site);
    return nullptr;
  }
  const Pinned<ZRBOOK> book(api, collection, open_site);
  if (!book) return nullptr;
  Stream document;
  if (book->is_remote()) {
    document = open_remote_document(*book, record);
  } else if (std::string path; local_path(*book, record, path) == 0) {
    open_chain(api, path, record.header->filters, ChainPurpose::unstated, document);
  }
  // A failed open shows as a null stream, whichever branch was taken. The use is counted before
  // the stream is marked with the collection, so a stream whose count failed is dropped here
  // without ever carrying the handle.
  if (!document || zrbhuinc(api, collection) != 0) return nullptr;
  innermost(document.get())->collection = collection;
  return document;
}

int zrufulfn(ZRAPIH* api, const ZRCREC& record, ZRBHANDLE collection, std::string& path) {
  if (!record.header) return fail(api, Error::bad_argument, full_path_site);
  const Pinned<ZRBOOK> book(api, collection, full_path_site);
  if (!book) return -1;
  return book->is_remote() ? remote_document_path(*book, record, path)
                           : local_path(*book, record, path);
}

int zrufma(ZRAPIH* api, std::string_view name, ZRBHANDLE collection, std::string& path) {
  const Pinned<ZRBOOK> book(api, collection, absolute_site);
  if (!book) return -1;
  // A bare name has no record id, so in a set nothing would tell which member's document directory
  // it counts from.
  if (book->is_set()) return fail(api, Error::not_for_sets, absolute_site);
  if (!book->is_remote()) return zruffrpd(api, name, book->files[FileKey::documents], path);
  path.clear();
  return fail(api, Error::unsupported, absolute_site);
}

int zrbfgi(ZRAPIH* api, ZRBHANDLE collection, ZRCREC& record, ZRFILE* document,
           AttributeMask request, ZRFATTR& answer) {
  const Pinned<ZRBOOK> book(api, collection, attributes_site);
  return book ? zrbbfatr(*book, record, document, request, answer) : -1;
}

int zrbbfatr(ZRBOOK& book, ZRCREC& record, ZRFILE* document, AttributeMask request,
             ZRFATTR& answer) {
  ZRAPIH* api = book.api;
  if (!record.header) return fail(api, Error::bad_argument, record_attributes_site);
  if (book.is_remote()) return remote_document_attributes(book, record, document, request, answer);
  std::string path;
  if (local_path(book, record, path) != 0) return -1;
  // The path is answered here, through the record's header, so the bit is taken out of the request
  // before the lower calls see it. The header then holds a full path marked as counting from the
  // document directory, which `zrbbfrel` accepts because it leaves names with a leading slash
  // unjoined.
  const bool wants_path = request.has(Attribute::full_path);
  request.clear(Attribute::full_path);
  if (wants_path) {
    record.header->name = path;
    record.header->flags.set(HeaderFlag::from_document_directory);
  }
  // A listed document inside a file is known only to its filters, so their layers are asked. A
  // listed container is a file of its own, and passing `listed` on lets it keep the size the file
  // system tells.
  const bool listed = record.status.has(RecordStatus::listed);
  const int result = listed && !record.status.has(RecordStatus::container)
                         ? zrfulatr(api, document, path, record.header->filters, request, answer)
                         : file_attributes(api, path, document, listed, request, answer);
  if (wants_path) answer.flags.set(Attribute::full_path);
  return result == 0 ? 0 : -1;
}

int zrfulatr(ZRAPIH* api, ZRFILE* document, const std::string& path, std::string_view filters,
             AttributeMask request, ZRFATTR& answer) {
  Stream opened;
  // A stream the caller has open is used as it is; otherwise a chain is opened for this enquiry
  // alone and closed on return.
  if (!document && open_chain(api, path, filters, ChainPurpose::enquiry, opened) != 0) return -1;
  for (ZRFILE* layer = document ? document : opened.get(); layer; layer = layer->next.get()) {
    if (layer->has_attributes()) return layer->attributes(path, filters, request, answer);
    // Keeps the filter list in step with the layers: "a:b:c" becomes "b:c", then "c". Without a
    // colon `find` gives `npos`, which wraps to 0 when 1 is added, so the last name stays.
    filters.remove_prefix(filters.find(':') + 1);
  }
  return fail(api, Error::bad_argument, layer_attributes_site);
}

int zrbfrel(ZRAPIH* api, ZRBHANDLE collection, ZRCREC& record, Flags<HeaderFlag> origin) {
  const Pinned<ZRBOOK> book(api, collection, relative_site);
  return book ? zrbbfrel(*book, record, origin) : -1;
}

int zrbbfrel(ZRBOOK& book, ZRCREC& record, Flags<HeaderFlag> origin) {
  if (!record.header) return fail(book.api, Error::bad_argument, relative_site);
  std::string& name = record.header->name;
  if (book.is_remote()) return make_remote_name_relative(book, name, origin);
  const std::string& documents = book.files[FileKey::documents];
  if (origin.has(HeaderFlag::from_current_directory)) {
    name = zrutxf(name);
  } else if (origin.has(HeaderFlag::from_document_directory)) {
    // Directory and name are joined with nothing between them, so the directory has to bring its
    // own closing slash.
    name = zrutxf(name.starts_with('/') ? name : documents + name);
  } else {
    return fail(book.api, Error::bad_argument, origin_site);
  }
  return zrufrel(book.api, name, documents);
}

int zrufrel(ZRAPIH* api, std::string& path, std::string_view base) {
  if (path.empty() || base.empty()) return fail(api, Error::bad_argument, path_site);
  const PathRelation relation = zruflcmp(path, base);
  // Trimmed only after the comparison, so that the cut below skips exactly one slash: base
  // "/data/docs/" and path "/data/docs/a/b" leave "a/b".
  if (base.ends_with('/')) base.remove_suffix(1);
  if (relation == PathRelation::same || relation == PathRelation::first_below) {
    path = relation == PathRelation::same ? "." : path.substr(base.size() + 1);
    return 1;
  }
  const std::size_t slash = base.rfind('/');
  // Gives up where the parent would be the root, or where the base has no slash left, as after
  // trimming "/". The path then stays as it came.
  if (slash == 0 || slash == base.npos) return 0;
  if (zruflcmp(path, base.substr(0, slash)) != PathRelation::first_below) return 0;
  // Only the parent's name is replaced and its slash remains: for base "/data/docs",
  // "/data/other/x" becomes "../other/x".
  path.replace(0, slash, "..");
  return 1;
}

int zrutfnam(ZRAPIH* api, std::string_view directory, std::string& path) {
  // `path` goes in holding the directory, with the current one standing in for an empty name.
  path = std::string(directory.empty() ? "." : directory);
  return zrusftmp(api, path);
}

Stream zrblop(ZRAPIH* api, const ZRCFGLOC& location) {
  if (location.is_remote()) return open_remote_log(api, location);
  ZRCFG configuration;
  if (zrfgrd(api, location, configuration) != 0) return nullptr;
  if (configuration.describes_set()) {
    zreserr(api, Error::not_for_sets, log_site);
    return nullptr;
  }
  // A configuration without this key has no log to open, and the caller gets null.
  const std::string* log = zrfgrk(api, "LOG", configuration);
  return log ? zrfsopn(api, *log, "s") : nullptr;
}

}  // namespace orvex
