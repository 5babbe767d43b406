#pragma once
// Sets or unsets one environment variable for a scope and puts it back afterwards.

#include <QByteArray>
#include <QtGlobal>
#include <optional>

class TScopedEnv {
 public:
  // value nullopt unsets the variable.
  TScopedEnv(const char* name, std::optional<QByteArray> value) : FName(name) {
    if (qEnvironmentVariableIsSet(name)) FSaved = qgetenv(name);
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~TScopedEnv() {
    if (FSaved)
      qputenv(FName, *FSaved);
    else
      qunsetenv(FName);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  const char* FName;
  std::optional<QByteArray> FSaved;
};
