// The floor of any command-line run that evaluates JavaScript: a process that makes one JavaScriptCore
// context, evaluates one expression and ends. The command line's check is measured against it.
#include <glib-object.h>
#include <jsc/jsc.h>

int main() {
  JSCContext* context = jsc_context_new();
  JSCValue* value = jsc_context_evaluate(context, "0", -1);
  const int status = jsc_value_is_number(value) ? 0 : 1;
  g_object_unref(value);
  g_object_unref(context);
  return status;
}
