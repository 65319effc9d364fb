// Prepended to every WebAssembly test program: the program's getenv() sees Node's environment
// (emscripten otherwise gives it a fixed one of its own), so CTest's variables reach the tests.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  if (typeof ENV === 'object' && typeof process === 'object') {
    for (var name in process.env) ENV[name] = process.env[name];
  }
});
