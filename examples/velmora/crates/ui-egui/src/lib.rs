//! The desktop user interface.

use velmora_automation::Lane;
use velmora_playback::Transport;
use velmora_video::FrameRate;

/// The commands of the main window's menus, in menu order.
pub const COMMANDS: &[&str] = &["new", "open", "save", "play", "stop", "record", "export"];

/// What the main window shows of the session.
pub struct MainWindow {
    pub transport: Transport,
    pub lanes: Vec<Lane>,
    pub video_rate: FrameRate,
}

impl MainWindow {
    pub fn new(transport: Transport) -> Self {
        MainWindow {
            transport,
            lanes: Vec::new(),
            video_rate: FrameRate {
                numerator: 30,
                denominator: 1,
            },
        }
    }

    /// The window title: the project name, marked while playing.
    pub fn title(&self) -> String {
        let name = &self.transport.engine().project().name;
        if self.transport.is_playing() {
            format!("{name} (playing) - velmora")
        } else {
            format!("{name} - velmora")
        }
    }

    /// The video frame under the play head.
    pub fn video_frame(&self) -> u64 {
        self.video_rate.frame_at(self.transport.position_millis())
    }
}

#[cfg(test)]
mod tests {
    use super::MainWindow;
    use velmora_engine::Engine;
    use velmora_model::Project;
    use velmora_playback::Transport;

    #[test]
    fn title_shows_the_transport_state() {
        let mut window = MainWindow::new(Transport::new(Engine::new(Project::new("demo"))));
        assert_eq!(window.title(), "demo - velmora");
        window.transport.play();
        assert_eq!(window.title(), "demo (playing) - velmora");
    }

    #[test]
    fn follows_the_play_head_on_video() {
        let mut window = MainWindow::new(Transport::new(Engine::new(Project::new("demo"))));
        window.transport.locate(2_000);
        assert_eq!(window.video_frame(), 60);
    }
}
