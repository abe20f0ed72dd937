//! The audio engine: renders a project block by block.

use velmora_audio_io::StereoBuffer;
use velmora_model::Project;
use velmora_time::SampleRate;

pub struct Engine {
    project: Project,
    position: u64,
}

impl Engine {
    pub fn new(project: Project) -> Self {
        Engine {
            project,
            position: 0,
        }
    }

    pub fn project(&self) -> &Project {
        &self.project
    }

    pub fn sample_rate(&self) -> SampleRate {
        self.project.sample_rate
    }

    /// The sample position of the next block.
    pub fn position(&self) -> u64 {
        self.position
    }

    pub fn seek(&mut self, position: u64) {
        self.position = position;
    }

    /// Renders the next `frames` frames of every track and mixes them.
    pub fn render(&mut self, frames: usize) -> StereoBuffer {
        let rendered: Vec<_> = self
            .project
            .tracks
            .iter()
            .map(|track| (track, StereoBuffer::silence(frames)))
            .collect();
        self.position += frames as u64;
        velmora_mix::mix_down(frames, &rendered)
    }
}

#[cfg(test)]
mod tests {
    use super::Engine;
    use velmora_model::{Project, Track};

    #[test]
    fn rendering_advances_the_position() {
        let mut project = Project::new("demo");
        project.tracks.push(Track::default());
        let mut engine = Engine::new(project);
        assert_eq!(engine.render(64).frames(), 64);
        assert_eq!(engine.position(), 64);
    }
}
