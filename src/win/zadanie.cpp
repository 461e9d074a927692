/*
 * Makes a job that ends its programs when its last handle closes, and the attribute list that
 * hands a job and a set of inheritable handles to a new process. A process can enter the job at
 * its creation, through АтрибутыЗапуска, or afterwards, through Принять.
 */
#include "win/zadanie.h"

#include "win/sistema.h"

namespace win {

Задание Задание::Новое() {
  Ручка h(CreateJobObjectW(nullptr, nullptr));
  if (!h) return {};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION пределы{};
  // A program inside may still start one meant to outlive it (CREATE_BREAKAWAY_FROM_JOB).
  пределы.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  if (!SetInformationJobObject(h.get(), JobObjectExtendedLimitInformation, &пределы,
                               sizeof пределы))
    return {};
  return Задание(std::move(h));
}

osnova::Готово Задание::Принять(HANDLE процесс) {
  BOOL внутри = FALSE;
  if (IsProcessInJob(процесс, ручка_.get(), &внутри) && внутри) return {};
  if (!AssignProcessToJobObject(ручка_.get(), процесс)) return osnova::Сбой(системная());
  return {};
}

void Задание::Завершить(UINT код) {
  if (ручка_) TerminateJobObject(ручка_.get(), код);
}

АтрибутыЗапуска::АтрибутыЗапуска(std::vector<HANDLE> ручки, HANDLE задание)
    : ручки_(std::move(ручки)), задание_(задание) {
  const DWORD сколько = задание_ ? 2 : 1;
  SIZE_T размер = 0;
  // This call only reports the size needed; it is expected to fail.
  InitializeProcThreadAttributeList(nullptr, сколько, 0, &размер);
  if (размер == 0) return;
  память_.resize(размер);
  auto *список = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(память_.data());
  if (!InitializeProcThreadAttributeList(список, сколько, 0, &размер)) return;
  // Set before the updates, so that the destructor deletes the list even when one of them fails.
  готов_ = true;
  // The list keeps pointers to the values, not copies, which is why the handles and the job are
  // members that live as long as it does.
  if (!UpdateProcThreadAttribute(список, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, ручки_.data(),
                                 ручки_.size() * sizeof(HANDLE), nullptr, nullptr))
    return;
  список_ = список;
  // A refused job leaves the list usable for the handles alone, and сЗаданием() then tells the
  // caller that the process will start outside this job.
  сЗаданием_ = задание_ && UpdateProcThreadAttribute(список, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST,
                                                     &задание_, sizeof задание_, nullptr, nullptr);
}

АтрибутыЗапуска::~АтрибутыЗапуска() {
  if (готов_)
    DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(память_.data()));
}

} // namespace win
