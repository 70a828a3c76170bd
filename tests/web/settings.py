"""What the run of the browser tests was given (test_web.py sets it): the
page's folder, the native tool, the screenshots' folder, the engines."""

ARGS = None
