# The yardstick of dispatch.zv: 10^6 calls of a session's complete method
# looked up by name.
class CountingSession:
    def __init__(self):
        self.answered = 0

    def complete(self, request):
        self.answered += 1
        return request


session = CountingSession()
request = "What is the weather?"
count = 0
while count < 1000000:
    getattr(session, "complete")(request)
    count += 1
print(session.answered)
