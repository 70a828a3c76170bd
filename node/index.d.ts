// Trimshift for Node: what require("trimshift") and import "trimshift"
// give. The package's README tells each field and each message by name.

/** Each record the tool's report told: [index, x, y, z before the shift, x, y, z after it]. */
export type KoordRecord = [number, number, number, number, number, number, number];

export interface Result {
    /** 0 where the copy completed or was refused before any write, -1 where it did not complete. */
    status: number;
    /** The report, as the command prints it. */
    stdout: string;
    /** The message, as the command prints it, or "". */
    stderr: string;
    /** The name of that message ("cannot-open", "read-helm", ...), or null. */
    message: string | null;
    records: KoordRecord[];
    /** Whether the output is the whole shifted copy: status 0 with message null. */
    complete: boolean;
}

/** A path: text, its bytes, or a file: URL; a relative one is taken from the process's folder as the run opens it. */
export type Path = string | Uint8Array | URL;
/** An offset: a number, or text read by the tool's own syntax ("1e-3"). */
export type Offset = number | string;

export interface Options {
    /** Stops the run: one not yet started never starts; either rejects with an AbortError. */
    signal?: AbortSignal;
}

/** Runs the tool on these paths, in a thread of its own; runs go side by side, up to setThreads' count. */
export function run(input: Path, output: Path, dx: Offset, dy: Offset, dz: Offset, options?: Options): Promise<Result>;
/** The command itself, on the calling thread, its streams the process's own: a Promise of its exit status. */
export function main(args: ReadonlyArray<string | Uint8Array>): Promise<number>;
/** At most `count` runs at once, each in a thread of its own (os.availableParallelism() by default). */
export function setThreads(count: number): void;
