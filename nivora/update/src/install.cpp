#include "nivora/update/install.h"

#include <vector>

#include "file_ops.h"
#include "install_steps.h"
#include "nivora/common/files.h"
#include "nivora/log.h"

namespace nivora::update {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::update";

// A path as UTF-8 for comparing and logging. Windows names may hold unpaired
// surrogates, which the strict conversion refuses with an exception; they become
// the replacement character instead.
std::string lossy_text(const std::filesystem::path& path) {
#ifdef _WIN32
  std::wstring repaired = path.native();
  const auto is_high = [](wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  const auto is_low = [](wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  for (std::size_t i = 0; i < repaired.size(); ++i) {
    if (is_high(repaired[i]) && i + 1 < repaired.size() && is_low(repaired[i + 1])) {
      ++i;
    } else if (is_high(repaired[i]) || is_low(repaired[i])) {
      repaired[i] = L'\xFFFD';
    }
  }
  return path_to_utf8(std::filesystem::path(std::move(repaired)));
#else
  return path_to_utf8(path);
#endif
}

bool entry_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::filesystem::path restore_note_path(const std::filesystem::path& executable) {
  return executable.parent_path() / RESTORE_NOTE;
}

// Puts the previous executable back when an earlier install could not; succeeds when
// no restore was pending or it worked now.
Status finish_pending_restore(const std::filesystem::path& executable, const InstallSteps& steps) {
  const std::filesystem::path note = restore_note_path(executable);
  if (!entry_exists(note)) return Done{};
  const std::filesystem::path previous = previous_executable_path(executable);
  if (entry_exists(previous)) {
    if (Status restored = steps.put_back(previous, executable); !restored.ok()) return restored;
    log::warn(LOG_TARGET, "atualizações: a versão anterior foi reposta em {}", lossy_text(executable));
  }
  delete_file(note);
  return Done{};
}

// The copy and the way back both failed: the executable's path may hold a partial
// file, and the previous name the only working program. Both failures are reported,
// and a note makes the next start put the previous program back.
Error restore_failed(const std::filesystem::path& executable, const Error& copy_error, const Error& restore_error) {
  std::string text = copy_error.message + "; a versão anterior não foi reposta: " + restore_error.message;
  if (Status noted = write_file_atomically(restore_note_path(executable), {}); !noted.ok())
    text += "; nem a nota para a repor no próximo arranque: " + noted.error();
  log::error(LOG_TARGET, "atualizações: a versão anterior ficou em {}",
             lossy_text(previous_executable_path(executable)));
  return fail(std::move(text), copy_error.code);
}

StartOutcome install_pending_update(const UpdateContext& context, const InstallSteps& steps) {
  const std::optional<Ready> record = read_ready(context.staging);
  if (!record) return StartOutcome::start_normally;
  if (record->attempted) {
    log::warn(LOG_TARGET, "atualizações: a versão {} já foi tentada e não arrancou; a descartar", record->version);
    std::error_code ignored;
    std::filesystem::remove_all(*context.staging, ignored);
    return StartOutcome::start_normally;
  }
  if (!install_location_writable(context)) return StartOutcome::start_normally;
  if (Status installed = install_update(context, *record, steps); !installed.ok()) {
    log::error(LOG_TARGET, "atualizações: não foi possível instalar: {}", installed.error());
    return StartOutcome::start_normally;
  }
  return StartOutcome::exit_now;
}

}  // namespace

std::filesystem::path previous_executable_path(const std::filesystem::path& executable) {
  std::filesystem::path previous = executable;
  previous.replace_extension("exe.old");
  return previous;
}

void clean_staging() { clean_staging(UpdateContext::current()); }

void clean_staging(const UpdateContext& context) {
  const std::optional<Ready> record = read_ready(context.staging);
  if (!context.staging) return;
  std::error_code error;
  std::vector<std::filesystem::path> doomed;
  for (std::filesystem::directory_iterator entry(*context.staging, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code type_error;
    if (entry->symlink_status(type_error).type() != std::filesystem::file_type::directory) continue;
    if (record && record->version == lossy_text(entry->path().filename())) continue;
    doomed.push_back(entry->path());
  }
  for (const auto& folder : doomed) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  if (!record) delete_file(*context.staging / READY_FILE);
}

void remove_previous_executable() { remove_previous_executable(UpdateContext::current()); }

void remove_previous_executable(const UpdateContext& context) {
  if (!context.executable) return;
  // After a failed install whose way back failed too, it is the only working copy.
  if (entry_exists(restore_note_path(*context.executable))) return;
  delete_file(previous_executable_path(*context.executable));
}

bool install_location_writable() { return install_location_writable(UpdateContext::current()); }

bool install_location_writable(const UpdateContext& context) {
  if (!context.executable || !context.executable->has_parent_path()) return false;
  const std::filesystem::path probe = context.executable->parent_path() / WRITE_PROBE;
  OutputFile file;
  const bool created = file.create(probe).ok();
  // Only whether the probe could be made matters; it is deleted right after.
  if (created) static_cast<void>(file.close());
  // A file only: a folder of that name is not ours to remove.
  delete_file(probe);
  return created;
}

Status install_update(const Ready& record) { return install_update(UpdateContext::current(), record); }

Status install_update(const UpdateContext& context, const Ready& record) {
  return install_update(context, record, InstallSteps{});
}

Status install_update(const UpdateContext& context, const Ready& record, const InstallSteps& steps) {
  if (Status marked = write_ready(context.staging, Ready{record.version, record.path, true, record.sha256});
      !marked.ok())
    return marked;
  if (!context.executable) return fail("não sei onde o app está instalado", ErrorCode::not_found);
  const std::filesystem::path& executable = *context.executable;
  log::info(LOG_TARGET, "atualizações: a instalar {} em {}", record.version, lossy_text(executable));

  // Only the file this program staged, still holding the bytes it verified.
  const auto staged = staged_executable_path(*context.staging, record.version);
  if (!staged || record.path != *staged)
    return fail("o ficheiro preparado não é o da pasta de atualizações", ErrorCode::invalid_input);
  const Result<std::string> digest = file_sha256(*staged);
  if (!digest.ok()) return digest.failure();
  if (digest.value() != record.sha256) return fail(PACKAGE_CHANGED, ErrorCode::invalid_input);

  if (Status restored = finish_pending_restore(executable, steps); !restored.ok()) return restored;
  const std::filesystem::path previous = previous_executable_path(executable);
  delete_file(previous);
  if (Status moved = steps.move_aside(executable, previous); !moved.ok()) return moved;
  // The copy hashes what it writes, so a staged file changed since the check above
  // fails here and is undone like any other failed copy.
  if (Status copied = steps.copy(*staged, executable, previous, record.sha256); !copied.ok()) {
    // A copy that failed part-way leaves a truncated file at the executable's path,
    // which a plain move would refuse to overwrite; the old program replaces it.
    if (Status restored = steps.put_back(previous, executable); !restored.ok())
      return restore_failed(executable, copied.failure(), restored.failure());
    return copied;
  }
  return context.start_process(executable, UPDATED_ARGUMENT);
}

StartOutcome install_pending_update() { return install_pending_update(UpdateContext::current()); }

StartOutcome install_pending_update(const UpdateContext& context) {
  return install_pending_update(context, InstallSteps{});
}

StartOutcome run_start_updates() { return run_start_updates(UpdateContext::current()); }

StartOutcome run_start_updates(const UpdateContext& context) { return run_start_updates(context, InstallSteps{}); }

StartOutcome run_start_updates(const UpdateContext& context, const InstallSteps& steps) {
  clean_staging(context);
  if (context.executable) {
    if (Status restored = finish_pending_restore(*context.executable, steps); !restored.ok())
      log::error(LOG_TARGET, "atualizações: não foi possível repor a versão anterior: {}", restored.error());
  }
  remove_previous_executable(context);
  return install_pending_update(context, steps);
}

}  // namespace nivora::update
