// A node:test reporter for the page's tests, beside node's test-by-test listing: a
// line for each engine's suite as it ends ("chromium: N passed, N failed in
// S s") and, last, "N passed, N failed", which scripts/test-all adds to the
// other tests' counts. A test marked as failing in an engine (a todo) that
// fails there is counted apart, as a known failure; one cancelled because
// its engine did not start counts as failed, and so does an engine that
// failed to close.
export default async function* summary(source) {
  const count = {passed: 0, failed: 0, known: 0};
  let since = {...count};  // the counts when the last suite (or test) of the top level ended
  for await (const {type, data} of source) {
    if (type !== 'test:pass' && type !== 'test:fail') continue;
    const failure = data.details.error?.failureType;
    if (data.details.type === 'suite') {
      if (type === 'test:fail' && failure !== 'subtestsFailed' && count.failed === since.failed) ++count.failed;
      const known = count.known > since.known ? `, ${count.known - since.known} known failures` : '';
      yield `${data.name}: ${count.passed - since.passed} passed, ${count.failed - since.failed} failed${known}` +
            ` in ${Math.round(data.details.duration_ms / 1000)} s\n`;
    } else if (type === 'test:pass') {
      ++count.passed;
    } else if (data.todo !== undefined && failure !== 'cancelledByParent') {
      ++count.known;
    } else {
      ++count.failed;
    }
    if (data.nesting === 0) since = {...count};
  }
  if (count.known > 0) yield `known failures, not counted as failed: ${count.known}\n`;
  yield `${count.passed} passed, ${count.failed} failed\n`;
}
