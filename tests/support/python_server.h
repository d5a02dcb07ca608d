#pragma once
// Test servers written in Python: a script under tests/support that prints
// "PORT <n>" once it listens on 127.0.0.1.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>

// How long a test server may take to start listening: a loaded machine is
// slow to start a process.
constexpr int kServerStartMs = 60000;

// Throws std::runtime_error with Missing when /usr/bin/python3 cannot import Modules ("a, b").
void RequirePythonModules(const QString& modules, const std::string& missing);
// Starts /usr/bin/python3 with Args (the script first) and waits for its port.
// Throws std::runtime_error naming What, with the script's error output.
std::unique_ptr<QProcess> StartPythonServer(const QStringList& args, const std::string& what, uint16_t& port);
// Kills the process (if running) and waits for it.
void StopProcess(std::unique_ptr<QProcess>& p);
